// Quarter turns, half turn and mirrors as plain pixel routines. Both views are in
// memory order (row 0 = bottom row as seen); the destination has the turned size
// and never overlaps the source. Whole 32-bit words move, spare byte included.
#pragma once

#include "pixels/kernel_table.h"
#include "pixels/pixel_view.h"

using PixelRoutineKernel = void(const PixelView& source, const PixelView& destination);
using PixelRoutine = PixelRoutineKernel*;

// Each routine dispatches to the fastest form the processor runs; the _ref forms
// are the plain loops, the others move the same words with vectors.
//   Rotate90Pixels:  (x, y) -> (H-1-y, x), a quarter turn counterclockwise as seen;
//   Rotate180Pixels: (x, y) -> (W-1-x, H-1-y);
//   Rotate270Pixels: (x, y) -> (y, W-1-x), a quarter turn clockwise as seen;
//   HMirrorPixels:   (x, y) -> (W-1-x, y), left and right exchanged;
//   VMirrorPixels:   row H-1-i of the source becomes row i, top and bottom exchanged.
// The plain VMirrorPixels copies each row with memcpy; its vector forms store
// pictures larger than the caches around them, which the 32-bit C library's memcpy
// does not (measured twice as fast in the 32-bit build on a Zen 5; as fast as the
// 64-bit one's memcpy there).
PixelRoutineKernel Rotate90Pixels, Rotate180Pixels, Rotate270Pixels, HMirrorPixels, VMirrorPixels;
PixelRoutineKernel Rotate90Pixels_ref, Rotate180Pixels_ref, Rotate270Pixels_ref, HMirrorPixels_ref, VMirrorPixels_ref;
PixelRoutineKernel Rotate90Pixels_sse2, Rotate180Pixels_sse2, Rotate270Pixels_sse2, HMirrorPixels_sse2,
    VMirrorPixels_sse2;
PixelRoutineKernel Rotate90Pixels_avx512, Rotate180Pixels_avx512, Rotate270Pixels_avx512, HMirrorPixels_avx512,
    VMirrorPixels_avx512;
// The forms the _sse2 and _avx512 quarter turns and mirrors (and so the half
// turns) take for pictures larger than the caches, whatever the size: whole
// destination lines stored around the caches. Their rows are never dispatched to;
// the tests compare them on small pictures.
PixelRoutineKernel Rotate90PixelsStreamed_sse2, Rotate270PixelsStreamed_sse2, HMirrorPixelsStreamed_sse2,
    VMirrorPixelsStreamed_sse2;
PixelRoutineKernel Rotate90PixelsStreamed_avx512, Rotate270PixelsStreamed_avx512, HMirrorPixelsStreamed_avx512,
    VMirrorPixelsStreamed_avx512;
// The preference of those rows: none suits any processor.
inline bool OnlyCompared() { return false; }

using PixelRoutineVariants = KernelVariant<PixelRoutineKernel>[];
inline constexpr PixelRoutineVariants kRotate90Kernels = {
    QVX_VARIANT(Rotate90Pixels_ref, Scalar), QVX_VARIANT(Rotate90Pixels_sse2, Sse2),
    QVX_VARIANT(Rotate90PixelsStreamed_sse2, Sse2, nullptr, OnlyCompared),
    QVX_VARIANT(Rotate90Pixels_avx512, Avx512),
    QVX_VARIANT(Rotate90PixelsStreamed_avx512, Avx512, nullptr, OnlyCompared)};
inline constexpr PixelRoutineVariants kRotate180Kernels = {QVX_VARIANT(Rotate180Pixels_ref, Scalar),
                                                           QVX_VARIANT(Rotate180Pixels_sse2, Sse2),
                                                           QVX_VARIANT(Rotate180Pixels_avx512, Avx512)};
inline constexpr PixelRoutineVariants kRotate270Kernels = {
    QVX_VARIANT(Rotate270Pixels_ref, Scalar), QVX_VARIANT(Rotate270Pixels_sse2, Sse2),
    QVX_VARIANT(Rotate270PixelsStreamed_sse2, Sse2, nullptr, OnlyCompared),
    QVX_VARIANT(Rotate270Pixels_avx512, Avx512),
    QVX_VARIANT(Rotate270PixelsStreamed_avx512, Avx512, nullptr, OnlyCompared)};
inline constexpr PixelRoutineVariants kHMirrorKernels = {
    QVX_VARIANT(HMirrorPixels_ref, Scalar), QVX_VARIANT(HMirrorPixels_sse2, Sse2),
    QVX_VARIANT(HMirrorPixelsStreamed_sse2, Sse2, nullptr, OnlyCompared),
    QVX_VARIANT(HMirrorPixels_avx512, Avx512),
    QVX_VARIANT(HMirrorPixelsStreamed_avx512, Avx512, nullptr, OnlyCompared)};
inline constexpr PixelRoutineVariants kVMirrorKernels = {
    QVX_VARIANT(VMirrorPixels_ref, Scalar), QVX_VARIANT(VMirrorPixels_sse2, Sse2),
    QVX_VARIANT(VMirrorPixelsStreamed_sse2, Sse2, nullptr, OnlyCompared),
    QVX_VARIANT(VMirrorPixels_avx512, Avx512),
    QVX_VARIANT(VMirrorPixelsStreamed_avx512, Avx512, nullptr, OnlyCompared)};
