#include "transforms/free_rotation_kernels.h"

#include <cmath>
#include <cstring>

#include "transforms/right_angle.h"
#include "transforms/shear.h"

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

// Sizes of the three shear stages for a W x H picture; computed in double
// precision, then truncated.
struct ShearSizes {
    int32_t firstWidth;    // W1
    int32_t secondHeight;  // H2
    int32_t resultWidth;   // W3
};

ShearSizes SizesFor(int32_t width, int32_t height, const Trig& g) {
    const double w = width, h = height;
    return {width + static_cast<int32_t>(std::fabs(g.t) * h), static_cast<int32_t>(w * std::fabs(g.s) + h * g.cs) + 1,
            static_cast<int32_t>(w * g.cs + h * std::fabs(g.s)) + 1};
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
    for (int32_t y = 0; y < destination.height; ++y)
        std::memcpy(destination.row(y), source.row(y), 4 * static_cast<std::size_t>(destination.width));
}

// Turns the source by theta degrees into a new picture, the last one made.
bool RotateByShears(const PixelView& source, double theta, uint32_t background, RotationPictures& pictures) {
    const Trig g = TrigFor(theta);
    const ShearSizes size = SizesFor(source.width, source.height, g);
    const int32_t w = source.width, h = source.height;

    PixelView first;
    const int32_t firstNumber = pictures.make(size.firstWidth, h, first);
    if (firstNumber < 0) return false;
    for (int32_t y = 0; y < h; ++y) {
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
    double shift = g.s > 0 ? (w - 1) * g.s : (w - size.firstWidth) * -g.s;
    for (int32_t x0 = 0; x0 < size.firstWidth; x0 += kShearSideBySide) {
        const int32_t count = size.firstWidth - x0 < kShearSideBySide ? size.firstWidth - x0 : kShearSideBySide;
        int32_t offsets[kShearSideBySide];
        double weights[kShearSideBySide];
        for (int32_t c = 0; c < count; ++c) {
            const Split split = SplitShift(shift);
            offsets[c] = split.offset;
            weights[c] = split.weight;
            shift -= g.s;
        }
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

}  // namespace

bool RotatePixels(const PixelView& source, double angle, uint32_t background, RotationPictures& pictures) {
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

    const bool rotated = RotateByShears(turned, -rest, background, pictures);
    pictures.discard(turnedNumber);
    return rotated;
}
