#include "transforms/free_rotation_kernels.h"

#include <emmintrin.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "transforms/turns_kernels.h"
#include "transforms/shear_kernels.h"

namespace {

constexpr double kPi = 3.141592653589793;

struct Trig {
    double s, t, cs;
};

Trig TrigFor(double theta) {
    const double rad = theta * kPi / 180;
    return {std::sin(rad), std::tan(rad / 2), std::cos(rad)};
}

void ShearRow(const PixelView& source, const PixelView& destination, int32_t y, int32_t offset, double weight,
              uint32_t background) {
    ShearLine(reinterpret_cast<const uint8_t*>(source.row(y)), 4, source.width,
              reinterpret_cast<uint8_t*>(destination.row(y)), 4, destination.width, offset, weight, background);
}

// Columns x .. x + count - 1, side by side: walked one by one, every pixel of a
// column lies on another row, and a tall picture's column touches more pages than
// the processor keeps at hand.
void ShearColumns(const PixelView& source, const PixelView& destination, int32_t x, int32_t count,
                  const int32_t* offsets, const double* weights, uint32_t background) {
    ShearLinesSideBySide(source.firstRow + 4 * static_cast<intptr_t>(x), source.step, source.height,
                         destination.firstRow + 4 * static_cast<intptr_t>(x), destination.step, destination.height, 4,
                         count, offsets, weights, background);
}

// Columns of the second stage per tile, as rows of a scratch buffer.
constexpr int32_t kTileColumns = 64;
constexpr int32_t kColumnsAtMost = kTileColumns > kShearSideBySide ? kTileColumns : kShearSideBySide;

// to[c][r] = from[r][c] for a rows x columns block of pixels, rows `step` bytes
// apart on both sides: four by four in SSE2 registers along the longer side, so
// that each row of the picture side is visited once per four, the edges one by one.
void Transpose(const uint8_t* from, intptr_t fromStep, uint8_t* to, intptr_t toStep, int32_t rows, int32_t columns) {
    auto block = [=](int32_t r, int32_t c) {
        const uint8_t* in = from + r * fromStep + 4 * c;
        const __m128i r0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        const __m128i r1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + fromStep));
        const __m128i r2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * fromStep));
        const __m128i r3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 3 * fromStep));
        const __m128i low01 = _mm_unpacklo_epi32(r0, r1), low23 = _mm_unpacklo_epi32(r2, r3);
        const __m128i high01 = _mm_unpackhi_epi32(r0, r1), high23 = _mm_unpackhi_epi32(r2, r3);
        uint8_t* out = to + c * toStep + 4 * r;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi64(low01, low23));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + toStep), _mm_unpackhi_epi64(low01, low23));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * toStep), _mm_unpacklo_epi64(high01, high23));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * toStep), _mm_unpackhi_epi64(high01, high23));
    };
    auto single = [=](int32_t r, int32_t c) { std::memcpy(to + c * toStep + 4 * r, from + r * fromStep + 4 * c, 4); };
    // The picture side's rows lie on other pages, where the processor's own
    // prefetching stops: the four rows kAhead on are asked for early.
    auto ahead = [](const uint8_t* row, intptr_t step, int32_t bytes, int write) {
        for (int32_t k = 0; k < 4; ++k)
            for (int32_t b = 0; b < bytes + 63; b += 64) {
                if (write)
                    __builtin_prefetch(row + k * step + b, 1);
                else
                    __builtin_prefetch(row + k * step + b, 0);
            }
    };
    constexpr int32_t kAhead = 16;
    const int32_t rows4 = rows & ~3, columns4 = columns & ~3;
    if (rows >= columns) {
        for (int32_t r = 0; r < rows4; r += 4) {
            if (r + kAhead + 4 <= rows) ahead(from + (r + kAhead) * fromStep, fromStep, 4 * columns, 0);
            for (int32_t c = 0; c < columns4; c += 4) block(r, c);
        }
    } else {
        for (int32_t c = 0; c < columns4; c += 4) {
            if (c + kAhead + 4 <= columns) ahead(to + (c + kAhead) * toStep, toStep, 4 * rows, 1);
            for (int32_t r = 0; r < rows4; r += 4) block(r, c);
        }
    }
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = columns4; c < columns; ++c) single(r, c);
    for (int32_t r = rows4; r < rows; ++r)
        for (int32_t c = 0; c < columns4; ++c) single(r, c);
}

// Pixels per scratch line for lines of `length` pixels: whole 4 KiB pages and one
// cache line more, so that the lines of a tile do not fall on the same cache sets.
int64_t ScratchLine(int32_t length) { return (static_cast<int64_t>(length) + 1023) / 1024 * 1024 + 16; }

// The same columns, each turned into a row of the scratch and sheared there as a
// row: contiguous lines for the row kernel, whole runs of the pictures' rows read
// and written.
void ShearColumnsAsRows(const PixelView& source, const PixelView& destination, int32_t x, int32_t count,
                        const int32_t* offsets, const double* weights, uint32_t background, uint32_t* scratch) {
    const intptr_t sourceLine = static_cast<intptr_t>(ScratchLine(source.height));
    const intptr_t destinationLine = static_cast<intptr_t>(ScratchLine(destination.height));
    uint32_t* lines = scratch;
    uint32_t* sheared = scratch + kTileColumns * sourceLine;
    Transpose(source.firstRow + 4 * static_cast<intptr_t>(x), source.step, reinterpret_cast<uint8_t*>(lines),
              4 * sourceLine, source.height, count);
    for (int32_t c = 0; c < count; ++c)
        ShearLine(reinterpret_cast<const uint8_t*>(lines + c * sourceLine), 4, source.height,
                  reinterpret_cast<uint8_t*>(sheared + c * destinationLine), 4, destination.height, offsets[c],
                  weights[c], background);
    Transpose(reinterpret_cast<const uint8_t*>(sheared), 4 * destinationLine,
              destination.firstRow + 4 * static_cast<intptr_t>(x), destination.step, count, destination.height);
}

// Sizes of the three shear stages for a W x H picture; computed in double
// precision, then truncated.
struct ShearSizes {
    int32_t firstWidth;    // W1
    int32_t secondHeight;  // H2
    int32_t resultWidth;   // W3
};

// False when a stage would have a side longer than any picture's: a picture of no
// pixels may have a side of 2^31 - 1, and a turn by nearly 360 degrees adds one.
bool SizesFor(int32_t width, int32_t height, const Trig& g, ShearSizes& size) {
    const double w = width, h = height;
    const int64_t first = width + static_cast<int64_t>(std::fabs(g.t) * h);
    const int64_t second = static_cast<int64_t>(w * std::fabs(g.s) + h * g.cs) + 1;
    const int64_t result = static_cast<int64_t>(w * g.cs + h * std::fabs(g.s)) + 1;
    if (first > INT32_MAX || second > INT32_MAX || result > INT32_MAX) return false;
    size = {static_cast<int32_t>(first), static_cast<int32_t>(second), static_cast<int32_t>(result)};
    return true;
}

// A shift split into a whole-pixel offset and the fraction left over.
struct Split {
    int32_t offset;
    double weight;
};

Split SplitShift(double shift) {
    const double offset = std::floor(shift);
    return {static_cast<int32_t>(offset), shift - offset};
}

void CopyRows(const PixelView& source, const PixelView& destination) {
    if (!destination.hasPixels()) return;
    for (int32_t y = 0; y < destination.height; ++y)
        std::memcpy(destination.row(y), source.row(y), 4 * static_cast<std::size_t>(destination.width));
}

// A scratch buffer for ShearColumnsAsRows, or none when it cannot be had.
std::unique_ptr<uint32_t[]> TileScratch(int32_t sourceHeight, int32_t destinationHeight) {
    const uint64_t pixels = kTileColumns * static_cast<uint64_t>(ScratchLine(sourceHeight) + ScratchLine(destinationHeight));
    if (pixels > SIZE_MAX / 4) return nullptr;
    return std::unique_ptr<uint32_t[]>(new (std::nothrow) uint32_t[static_cast<std::size_t>(pixels)]);
}

// Turns the source by theta degrees into a new picture, the last one made. The
// column stage goes by tiles through a scratch buffer when `tiled` and one can be
// had, otherwise side by side in the pictures.
bool RotateByShears(const PixelView& source, double theta, uint32_t background, RotationPictures& pictures,
                    bool tiled) {
    const Trig g = TrigFor(theta);
    ShearSizes size;
    if (!SizesFor(source.width, source.height, g, size)) return false;
    const int32_t w = source.width, h = source.height;

    PixelView first;
    const int32_t firstNumber = pictures.make(size.firstWidth, h, first);
    if (firstNumber < 0) return false;
    // The later stages have a row and a column at least. This one has no columns
    // when the source has none and the shear adds none, and then walks none of its
    // rows (there may be 2^31 - 1); nor is a scratch taken for no columns below.
    for (int32_t y = 0; first.hasPixels() && y < h; ++y) {
        const double k = g.t >= 0 ? y : y - h;
        const Split split = SplitShift((k + 0.5) * g.t);
        ShearRow(source, first, y, split.offset, split.weight, background);
    }

    PixelView second;
    const int32_t secondNumber = pictures.make(size.firstWidth, size.secondHeight, second);
    if (secondNumber < 0) {
        pictures.discard(firstNumber);
        return false;
    }
    const std::unique_ptr<uint32_t[]> scratch =
        tiled && size.firstWidth > 0 ? TileScratch(h, size.secondHeight) : nullptr;
    const int32_t tile = scratch ? kTileColumns : kShearSideBySide;
    double shift = g.s > 0 ? (w - 1) * g.s : (w - size.firstWidth) * -g.s;
    for (int32_t x0 = 0; x0 < size.firstWidth; x0 += tile) {
        const int32_t count = size.firstWidth - x0 < tile ? size.firstWidth - x0 : tile;
        int32_t offsets[kColumnsAtMost];
        double weights[kColumnsAtMost];
        for (int32_t c = 0; c < count; ++c) {
            const Split split = SplitShift(shift);
            offsets[c] = split.offset;
            weights[c] = split.weight;
            shift -= g.s;
        }
        if (scratch)
            ShearColumnsAsRows(first, second, x0, count, offsets, weights, background, scratch.get());
        else
            ShearColumns(first, second, x0, count, offsets, weights, background);
    }
    pictures.discard(firstNumber);

    PixelView result;
    if (pictures.make(size.resultWidth, size.secondHeight, result) < 0) {
        pictures.discard(secondNumber);
        return false;
    }
    shift = g.s >= 0 ? (w - 1) * g.s * -g.t : ((w - 1) * -g.s + (1 - size.secondHeight)) * g.t;
    for (int32_t y = 0; y < size.secondHeight; ++y) {
        const Split split = SplitShift(shift);
        ShearRow(second, result, y, split.offset, split.weight, background);
        shift += g.t;
    }
    pictures.discard(secondNumber);
    return true;
}

bool Rotate(const PixelView& source, double angle, uint32_t background, RotationPictures& pictures, bool tiled) {
    if (static_cast<int32_t>(angle) == 0) {
        // Below one degree: an unturned copy of the same size.
        PixelView result;
        if (pictures.make(source.width, source.height, result) < 0) return false;
        CopyRows(source, result);
        return true;
    }

    PixelRoutine preTurn = CopyRows;
    double rest = angle;
    if (angle > 45 && angle <= 135) {
        preTurn = Rotate90Pixels;
        rest = angle - 90;
    } else if (angle > 135 && angle <= 225) {
        preTurn = Rotate180Pixels;
        rest = angle - 180;
    } else if (angle > 225 && angle <= 315) {
        preTurn = Rotate270Pixels;
        rest = angle - 270;
    }
    const bool exchangesSize = preTurn == Rotate90Pixels || preTurn == Rotate270Pixels;

    PixelView turned;
    const int32_t turnedNumber = pictures.make(exchangesSize ? source.height : source.width,
                                               exchangesSize ? source.width : source.height, turned);
    if (turnedNumber < 0) return false;
    preTurn(source, turned);

    const bool rotated = RotateByShears(turned, -rest, background, pictures, tiled);
    pictures.discard(turnedNumber);
    return rotated;
}

}  // namespace

bool RotatePixels_tiled(const PixelView& source, double angle, uint32_t background, RotationPictures& pictures) {
    return Rotate(source, angle, background, pictures, true);
}

bool RotatePixels_ref(const PixelView& source, double angle, uint32_t background, RotationPictures& pictures) {
    return Rotate(source, angle, background, pictures, false);
}

bool RotatePixels(const PixelView& source, double angle, uint32_t background, RotationPictures& pictures) {
    return Chosen<kRotatePixelsKernels>()(source, angle, background, pictures);
}
