/*
 * Shears lines of pixels by a whole offset plus a fractional weight, one line at a time or up to
 * kShearSideBySide interleaved. Both routes drive LineShear objects through the same order: fill
 * with background, feed the source pixels in sequence, finish. Line length decides whether shares
 * come from direct products or a table, with equal results. ShearLine itself only dispatches to a
 * variant picked from kShearLineKernels.
 */
#include "transforms/shear_kernels.h"

#include <new>

#include "transforms/shear_kernels_line.h"

namespace {

using namespace shear_line;

template <typename Share>
void Shear(const uint8_t* source, intptr_t sourceStep, int32_t n, uint8_t* destination, intptr_t destinationStep,
           int32_t m, int32_t offset, uint32_t background, const Share& shareOf) {
    LineShear<Share> line(destination, destinationStep, m, offset, background, shareOf);
    // The fill must come first, because pixel() overwrites these places; it also runs before any
    // source is read, so the two buffers must not overlap.
    for (int32_t j = 0; j < m; ++j) line.fillPlace(j);
    // Order matters, as each pixel adds the share carried from the one before. With weight 0.25,
    // offset 1, a black background and red parts 100 and 200, places 1 and 2 get 75 and 175, and
    // finish() puts the remaining 50 at place 3.
    for (int32_t i = 0; i < n; ++i) line.pixel(i, load(source + i * sourceStep));
    line.finish(n);
}

// Neighbouring lines side by side: each line's steps in its own order, and the
// places of one step of all lines close together in memory.
constexpr int32_t kAhead = 24;

template <typename Share>
void ShearSideBySide(const uint8_t* source, intptr_t sourceStep, int32_t n, uint8_t* destination,
                     intptr_t destinationStep, int32_t m, intptr_t lineStep, int32_t lines, const int32_t* offsets,
                     const double* weights, uint32_t background) {
    // Raw storage, since LineShear has no default constructor. More than kShearSideBySide lines
    // would be constructed past its end.
    alignas(LineShear<Share>) unsigned char storage[kShearSideBySide][sizeof(LineShear<Share>)];
    LineShear<Share>* line = reinterpret_cast<LineShear<Share>*>(storage);
    for (int32_t c = 0; c < lines; ++c)
        new (&line[c]) LineShear<Share>(destination + c * lineStep, destinationStep, m, offsets[c], background,
                                        Share(weights[c]));
    // Each step moves to another row of both pictures, on another page, where the
    // processor's own prefetching stops: the rows kAhead steps on are asked for
    // early, the destination's from the line whose places lie lowest.
    int32_t lowest = 0;
    // The largest offset is furthest ahead in the destination, so its rows are needed first.
    for (int32_t c = 1; c < lines; ++c)
        if (offsets[c] > offsets[lowest]) lowest = c;
    const intptr_t span = (lines - 1) * lineStep + 3;
    auto prefetch = [span](const uint8_t* at) {
        __builtin_prefetch(at, 1);
        __builtin_prefetch(at + span, 1);
    };
    for (int32_t j = 0; j < m; ++j) {
        if (j + kAhead < m) prefetch(destination + (j + kAhead) * destinationStep);
        for (int32_t c = 0; c < lines; ++c) line[c].fillPlace(j);
    }
    for (int32_t i = 0; i < n; ++i) {
        if (i + kAhead < n) prefetch(source + (i + kAhead) * sourceStep);
        // Widened to 64 bits so that a large offset cannot overflow the sum.
        const int64_t ahead = static_cast<int64_t>(i) + kAhead + offsets[lowest];
        if (ahead >= 0 && ahead < m) prefetch(destination + ahead * destinationStep);
        const uint8_t* at = source + i * sourceStep;
        for (int32_t c = 0; c < lines; ++c) line[c].pixel(i, load(at + c * lineStep));
    }
    for (int32_t c = 0; c < lines; ++c) line[c].finish(n);
}

}  // namespace

void ShearLine_table(const uint8_t* source, intptr_t sourceStep, int32_t n, uint8_t* destination,
                     intptr_t destinationStep, int32_t m, int32_t offset, double weight, uint32_t background) {
    // A table costs 256 products up front, against three per pixel without it, so short lines skip
    // it.
    if (n < 256)
        Shear(source, sourceStep, n, destination, destinationStep, m, offset, background, ShareByProduct{weight});
    else
        Shear(source, sourceStep, n, destination, destinationStep, m, offset, background, ShareTable(weight));
}

void ShearLine_ref(const uint8_t* source, intptr_t sourceStep, int32_t n, uint8_t* destination,
                   intptr_t destinationStep, int32_t m, int32_t offset, double weight, uint32_t background) {
    Shear(source, sourceStep, n, destination, destinationStep, m, offset, background, ShareByProduct{weight});
}

void ShearLinesSideBySide(const uint8_t* source, intptr_t sourceStep, int32_t n, uint8_t* destination,
                          intptr_t destinationStep, int32_t m, intptr_t lineStep, int32_t lines, const int32_t* offsets,
                          const double* weights, uint32_t background) {
    // Here n is the length of each line, and every line builds its own table because weights
    // differ.
    if (n < 256)
        ShearSideBySide<ShareByProduct>(source, sourceStep, n, destination, destinationStep, m, lineStep, lines,
                                        offsets, weights, background);
    else
        ShearSideBySide<ShareTable>(source, sourceStep, n, destination, destinationStep, m, lineStep, lines, offsets,
                                    weights, background);
}

void ShearLine(const uint8_t* source, intptr_t sourceStep, int32_t n, uint8_t* destination, intptr_t destinationStep,
               int32_t m, int32_t offset, double weight, uint32_t background) {
    Chosen<kShearLineKernels>()(source, sourceStep, n, destination, destinationStep, m, offset, weight, background);
}
