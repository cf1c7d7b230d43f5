// The one-dimensional shear that free rotation is built from: a line of pixels
// moved by offset + weight pixels, each pixel keeping the fraction 1 - weight of
// its value at its own shifted place and handing the fraction weight on to the
// next, so that the line's ends blend with the background.
#pragma once

#include <cstdint>

#include "pixels/kernel_table.h"

// source: n pixels, step sourceStep bytes apart; destination: m pixels, step
// destinationStep bytes apart. All m destination pixels are written: the background
// as passed where nothing lands, and pixels with a zero top byte elsewhere.
// Parts are shared out as trunc(part * weight), in double precision.
using ShearLineKernel = void(const uint8_t* source, intptr_t sourceStep, int32_t n, uint8_t* destination,
                             intptr_t destinationStep, int32_t m, int32_t offset, double weight, uint32_t background);
ShearLineKernel ShearLine;
// The same, computing every share by its product: the reference for ShearLine.
ShearLineKernel ShearLine_ref;
// Shares from a table of the 256 parts for long lines: what the scalar level runs.
ShearLineKernel ShearLine_table;
// With AVX2, for lines along rows (both steps 4) and weights from 0 to 1: four
// pixels at a time, each share the same double product truncated, each place
// part - share + the previous pixel's share as ShearLine_ref adds it (those lie
// within 0..255 for such weights, so packing them is exact); eight at a time with
// the shares as (part * k) >> 24 where that k is checked to give every product of
// the 256 parts. Other lines go to ShearLine_table.
ShearLineKernel ShearLine_avx2;
inline constexpr KernelVariant<ShearLineKernel> kShearLineKernels[] = {
    QVX_VARIANT(ShearLine_ref, Scalar), QVX_VARIANT(ShearLine_table, Scalar), QVX_VARIANT(ShearLine_avx2, Avx2)};

// Lines processed side by side at most.
constexpr int32_t kShearSideBySide = 32;

// `lines` (1..kShearSideBySide) neighbouring lines, line c starting lineStep x c
// bytes after the first in both pictures, with its own offset and weight: the
// same pixels as ShearLine on each line, with the work of all of them interleaved
// so that lines across the pictures' rows (columns) are walked row by row.
void ShearLinesSideBySide(const uint8_t* source, intptr_t sourceStep, int32_t n, uint8_t* destination,
                          intptr_t destinationStep, int32_t m, intptr_t lineStep, int32_t lines, const int32_t* offsets,
                          const double* weights, uint32_t background);
