// Built with the baseline flags only: this code runs before any level is known.
#include "pixels/cpu_level.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

// Settles which instruction set kernels run on: the processor is queried, a cap is read from the
// environment, and the lower level is kept for the process. The start-up check and the level
// choice share one name parser, so they accept the same spellings.
CpuLevel DetectedCpuLevel() {
    // GCC's detection also checks that the system saves the wider registers.
    __builtin_cpu_init();
    // All three are required, since code marked QVX_TARGET_AVX512 may use any of them; avx512f
    // alone falls through to the AVX2 test.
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

bool DetectedAmdProcessor() {
    __builtin_cpu_init();
    return __builtin_cpu_is("amd");
}

bool KernelCapNamed(const char* value, CpuLevel& cap) {
    // Set before any test, so cap holds Avx512 even when false is returned.
    cap = CpuLevel::Avx512;
    if (!value || !*value) return true;
    for (CpuLevel level : {CpuLevel::Scalar, CpuLevel::Sse2, CpuLevel::Avx2, CpuLevel::Avx512})
        if (std::strcmp(value, CpuLevelName(level)) == 0) {
            cap = level;
            return true;
        }
    return false;
}

bool KernelSwitchUnderstood(const char* program) {
    const char* value = std::getenv("QVX_KERNELS");
    CpuLevel cap;
    // A null value returns here, so the message below always has a string to print.
    if (KernelCapNamed(value, cap)) return true;
    std::fprintf(stderr, "%s: QVX_KERNELS=%s names no kernel level (scalar, sse2, avx2, avx512, or empty)\n", program,
                 value);
    return false;
}

CpuLevel KernelLevelFor(CpuLevel detected, const char* value) {
    CpuLevel cap;
    if (!KernelCapNamed(value, cap)) return CpuLevel::Scalar;
    // Detected Avx2 with "sse2" gives Sse2; with "avx512" it stays Avx2.
    return cap < detected ? cap : detected;
}

CpuLevel KernelLevel() {
    // Initialised once, so later changes to the variable have no effect.
    static const CpuLevel level = KernelLevelFor(DetectedCpuLevel(), std::getenv("QVX_KERNELS"));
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
