// The instruction sets that kernels have fast paths for, and the one this process
// uses. Every fast path gives the very same bytes as its plain reference; the level
// only decides how quickly they come.
#pragma once

enum class CpuLevel : int { Scalar = 0, Sse2 = 1, Avx2 = 2, Avx512 = 3 };

// The best level this processor and operating system run (AVX-512 means F and BW).
CpuLevel DetectedCpuLevel();

// The level kernels dispatch on, chosen on first use and kept: KernelLevelFor the
// detected level and the environment variable QVX_KERNELS, so that the references
// can be run, and compared, on any machine.
CpuLevel KernelLevel();

// The level a value of QVX_KERNELS caps kernels at: true with the level it names
// ("scalar", "sse2", "avx2", "avx512"), or with Avx512, which caps nothing, when
// there is no value (unset or empty). False for anything else.
bool KernelCapNamed(const char* value, CpuLevel& cap);

// For a program that runs kernels, at start: false, after one line on standard
// error that begins with `program`, when QVX_KERNELS names no level. The plugin
// would run its references then and say nothing, so the program refuses to start.
bool KernelSwitchUnderstood(const char* program);

// The detected level lowered to the cap. A value that names no level runs the
// references: the switch only ever lowers the level, so a misspelt one most likely
// asked for them, and they give the same bytes, only more slowly. The plugin cannot
// say that it did not understand; the programs refuse such a value at start.
CpuLevel KernelLevelFor(CpuLevel detected, const char* value);

const char* CpuLevelName(CpuLevel level);

// Whether the processor has AVX-512 VBMI (byte permutes across a whole vector),
// which a few AVX-512 kernels use: their rows ask for it (kernel_table.h), and the
// dispatch takes the form below them where it is missing.
bool DetectedAvx512Vbmi();

// Whether the processor is AMD's: a few kernels whose best form differs by maker
// prefer a row by it (the equivalence tests run every form either maker gets).
bool DetectedAmdProcessor();

// Marks a function whose body may use AVX2 or AVX-512 (F, BW, VL) instructions. The
// files holding them are built with the baseline flags only, so nothing else in them
// (nor any inline function they share with other files) uses those instructions.
#define QVX_TARGET_AVX2 __attribute__((target("avx2")))
#define QVX_TARGET_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl")))
#define QVX_TARGET_AVX512_VBMI __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi")))
