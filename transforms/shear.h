// The one-dimensional shear that free rotation is built from: a line of pixels
// moved by offset + weight pixels, each pixel keeping the fraction 1 - weight of
// its value at its own shifted place and handing the fraction weight on to the
// next, so that the line's ends blend with the background.
#pragma once

#include <cstdint>

// source: n pixels, step sourceStep bytes apart; destination: m pixels, step
// destinationStep bytes apart. All m destination pixels are written: the background
// as passed where nothing lands, and pixels with a zero top byte elsewhere.
// Parts are shared out as trunc(part * weight), in double precision.
void ShearLine(const uint8_t* source, intptr_t sourceStep, int32_t n, uint8_t* destination, intptr_t destinationStep,
               int32_t m, int32_t offset, double weight, uint32_t background);
// The same, computing every share by its product: the reference for ShearLine.
void ShearLine_ref(const uint8_t* source, intptr_t sourceStep, int32_t n, uint8_t* destination,
                   intptr_t destinationStep, int32_t m, int32_t offset, double weight, uint32_t background);
