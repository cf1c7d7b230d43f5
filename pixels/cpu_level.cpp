// Built with the baseline flags only: this code runs before any level is known.
#include "pixels/cpu_level.h"

#include <cstdlib>
#include <cstring>

CpuLevel DetectedCpuLevel() {
    // GCC's detection also checks that the system saves the wider registers.
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vl"))
        return CpuLevel::Avx512;
    if (__builtin_cpu_supports("avx2")) return CpuLevel::Avx2;
    if (__builtin_cpu_supports("sse2")) return CpuLevel::Sse2;
    return CpuLevel::Scalar;
}

bool DetectedAvx512Vbmi() {
    __builtin_cpu_init();
    return DetectedCpuLevel() == CpuLevel::Avx512 && __builtin_cpu_supports("avx512vbmi");
}

namespace {
CpuLevel ChooseKernelLevel() {
    const CpuLevel detected = DetectedCpuLevel();
    const char* asked = std::getenv("QVX_KERNELS");
    if (!asked) return detected;
    for (int i = 0; i < static_cast<int>(detected); ++i)
        if (std::strcmp(asked, CpuLevelName(static_cast<CpuLevel>(i))) == 0) return static_cast<CpuLevel>(i);
    return detected;
}
}  // namespace

CpuLevel KernelLevel() {
    static const CpuLevel level = ChooseKernelLevel();
    return level;
}

const char* CpuLevelName(CpuLevel level) {
    switch (level) {
        case CpuLevel::Scalar: return "scalar";
        case CpuLevel::Sse2: return "sse2";
        case CpuLevel::Avx2: return "avx2";
        case CpuLevel::Avx512: return "avx512";
    }
    return "?";
}
