/*
 * Rotates a locked 32-bit picture by any finite angle. RotateQVX normalises the angle, hands exact
 * multiples of 90 degrees to the clone and quarter-turn routines, and sends the rest through
 * RotateAnyAngle, which copies or pre-turns the source and leaves the remaining angle to
 * RotateByShears. That runs three stages, rows, columns, then rows again, each reading the picture
 * the stage before it filled. Intermediate pictures are discarded as soon as the next stage is
 * done with them; only the result reaches the caller, unlocked.
 */
#include "transforms/free_rotation.h"

#include <cmath>

#include "pixels/clone.h"
#include "transforms/right_angle.h"
#include "transforms/shear.h"
#include "transforms/turns.h"

namespace {

constexpr double kPi = 3.141592653589793;

struct Trig {
    double s, t, cs;
};

Trig TrigFor(double theta) {
    const double rad = theta * kPi / 180;
    return {std::sin(rad), std::tan(rad / 2), std::cos(rad)};
}

void ShearRow(const LockedPicture& source, const LockedPicture& destination, int32_t y, int32_t offset, double weight,
              HostColor background) {
    ShearLine(source.pixels + static_cast<intptr_t>(y) * source.rowBytes, 4, source.width,
              destination.pixels + static_cast<intptr_t>(y) * destination.rowBytes, 4, destination.width, offset,
              weight, background);
}

// Columns x .. x + count - 1, side by side: walked one by one, every pixel of a
// column lies on another row, and a tall picture's column touches more pages than
// the processor keeps at hand.
void ShearColumns(const LockedPicture& source, const LockedPicture& destination, int32_t x, int32_t count,
                  const int32_t* offsets, const double* weights, HostColor background) {
    ShearLinesSideBySide(source.pixels + 4 * static_cast<intptr_t>(x), source.rowBytes, source.height,
                         destination.pixels + 4 * static_cast<intptr_t>(x), destination.rowBytes, destination.height, 4,
                         count, offsets, weights, background);
}

// Sizes of the three shear stages for a W x H picture; computed in double
// precision, then truncated.
struct ShearSizes {
    int32_t firstWidth;    // W1
    int32_t secondHeight;  // H2
    int32_t resultWidth;   // W3
};

// For 200 x 100 at theta -30, t is about -0.268 and s -0.5, which gives W1 = 200 + 26 = 226, H2 =
// 186 + 1 = 187 and W3 = 223 + 1 = 224.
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

// Floor, not truncation, keeps the weight from going negative for shifts to the left: -1.25 splits
// into offset -2 and weight 0.75. A tiny negative shift can round to a weight of exactly 1.0.
Split SplitShift(double shift) {
    const double offset = std::floor(shift);
    return {static_cast<int32_t>(offset), shift - offset};
}

}  // namespace

double NormalisedAngle(double angle) {
    // The remainder is exact, and equals repeated subtraction of 360 where that
    // would finish; adding 360 to a tiny negative rest rounds to 360.0.
    double a = std::fmod(angle, 360.0);
    // fmod keeps the sign of its first argument: -90 stays -90 and becomes 270 here, while 450 is
    // already 90.
    if (a < 0) a += 360.0;
    return a;
}

bool RotateByShears(const LockedPicture& source, LockedPicture& result, double theta, HostColor background) {
    const Trig g = TrigFor(theta);
    const ShearSizes size = SizesFor(source.width, source.height, g);
    const int32_t w = source.width, h = source.height;

    LockedPicture first{};
    first.width = size.firstWidth;
    first.height = h;
    if (!NewLockedPicture(first)) return false;
    for (int32_t y = 0; y < h; ++y) {
        // With a negative t, counting rows from the bottom makes k negative too, so the shift
        // stays positive and no row starts left of the picture. At t = -0.268 and h = 100, row 0
        // shifts by 26.66 and row 99 by 0.13.
        const double k = g.t >= 0 ? y : y - h;
        const Split split = SplitShift((k + 0.5) * g.t);
        ShearRow(source, first, y, split.offset, split.weight, background);
    }

    LockedPicture second{};
    second.width = size.firstWidth;
    second.height = size.secondHeight;
    if (!NewLockedPicture(second)) {
        DiscardLockedPicture(first);
        return false;
    }
    // Either sign gives a largest shift of (w - 1) * |s|, at the first column for positive s and
    // at the last for negative s. The value runs on across the blocks below, so columns must be
    // taken in ascending order.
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
    DiscardLockedPicture(first);

    result.width = size.resultWidth;
    result.height = size.secondHeight;
    if (!NewLockedPicture(result)) {
        DiscardLockedPicture(second);
        return false;
    }
    // This shift may be negative: with the 200 x 100 example it starts near 23.2 and falls by
    // 0.268 a row to about -26.7.
    shift = g.s >= 0 ? (w - 1) * g.s * -g.t : ((w - 1) * -g.s + (1 - size.secondHeight)) * g.t;
    for (int32_t y = 0; y < size.secondHeight; ++y) {
        const Split split = SplitShift(shift);
        ShearRow(second, result, y, split.offset, split.weight, background);
        shift += g.t;
    }
    DiscardLockedPicture(second);
    return true;
}

bool RotateAnyAngle(const LockedPicture& source, LockedPicture& result, double angle, HostColor background) {
    if (static_cast<int32_t>(angle) == 0) {
        // Below one degree: an unturned copy of the same size.
        result.width = source.width;
        result.height = source.height;
        if (!NewLockedPicture(result)) return false;
        CopyPixels(source, result);
        return true;
    }

    // The bounds keep the rest within 45 degrees: 135 leaves 45, 136 leaves -44. Above 315 the
    // angle stays whole, which works because sine, cosine and the half-angle tangent repeat after
    // 360 degrees.
    PixelRoutine preTurn = nullptr;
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

    LockedPicture turned{};
    turned.width = exchangesSize ? source.height : source.width;
    turned.height = exchangesSize ? source.width : source.height;
    if (!NewLockedPicture(turned)) return false;
    if (preTurn)
        preTurn(ViewOf(source, false), ViewOf(turned, false));
    else
        CopyPixels(source, turned);

    // Theta runs opposite to angle, hence the minus sign.
    RotateByShears(turned, result, -rest, background);
    DiscardLockedPicture(turned);
    return true;
}

HostPicture RotateQVX(HostPicture picture, double angle, HostColor background) {
    if (!std::isfinite(angle)) return nullptr;
    const double a = NormalisedAngle(angle);
    if (a == 0) return CloneQVX(picture);
    if (a == 90) return Rotate90QVX(picture);
    if (a == 180) return Rotate180QVX(picture);
    if (a == 270) return Rotate270QVX(picture);

    Locked32Picture source;
    if (!source.lock(picture, false)) return nullptr;
    LockedPicture result{};
    HostPicture made = nullptr;
    // RotateAnyAngle returns true whatever the shears reported, so the picture handle is tested as
    // well.
    if (RotateAnyAngle(source.record, result, a, background) && result.picture) {
        made = result.picture;
        UnlockPicture(result);
    }
    return made;
}
