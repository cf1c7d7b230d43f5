// Built with the baseline flags only: this code runs before any level is known.
#include "pixels/cpu_level.h"

#include <immintrin.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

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

// One gather of eight words whose indexes sit in register 4, written out so that
// the register is that one. True when every lane reads its own word.
QVX_TARGET_AVX2 bool GatherWithIndexesInRegister4ReadsEveryLane() {
    alignas(32) static const int32_t words[8] = {10, 11, 12, 13, 14, 15, 16, 17};
    register __m256i indexes asm("xmm4") = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    register __m256i mask asm("xmm5") = _mm256_set1_epi32(-1);
    __m256i read = _mm256_setzero_si256();
    __asm__ volatile("vpgatherdd %[mask], (%[base],%[indexes],4), %[read]"
                     : [read] "+&x"(read), [mask] "+&x"(mask)
                     : [base] "r"(words), [indexes] "x"(indexes)
                     : "memory");
    alignas(32) int32_t got[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(got), read);
    return std::memcmp(got, words, sizeof got) == 0;
}

}  // namespace

bool DetectedWholeGathers() {
    static const bool whole = DetectedCpuLevel() >= CpuLevel::Avx2 && GatherWithIndexesInRegister4ReadsEveryLane();
    return whole;
}

bool DetectedAmdProcessor() {
    __builtin_cpu_init();
    return __builtin_cpu_is("amd");
}

bool KernelCapNamed(const char* value, CpuLevel& cap) {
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
    if (KernelCapNamed(value, cap)) return true;
    std::fprintf(stderr, "%s: QVX_KERNELS=%s names no kernel level (scalar, sse2, avx2, avx512, or empty)\n", program,
                 value);
    return false;
}

CpuLevel KernelLevelFor(CpuLevel detected, const char* value) {
    CpuLevel cap;
    if (!KernelCapNamed(value, cap)) return CpuLevel::Scalar;
    return cap < detected ? cap : detected;
}

CpuLevel KernelLevel() {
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
