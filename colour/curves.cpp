/*
 * Changes a picture's colours in place by running each channel through a curve. A handler first
 * returns true if its parameters are the identity, so that case never takes the lock. Otherwise it
 * wraps the curves in lambdas, TablesOf evaluates them for the 256 channel values, and ApplyTables
 * locks the picture and maps its pixels. The single-value forms pass their value on for all three
 * channels.
 */
#include "colour/curves.h"

#include "colour/curves_kernels.h"
#include "pixels/picture_lock.h"

namespace {

// The curves are turned into tables once per call; the tables give exactly what
// the formulas give for every channel value (the tests compare them).
bool ApplyTables(HostPicture picture, const ChannelTables& tables) {
    PictureLock lock;
    // A new pixel depends only on its own old value, so rows can be taken as they lie in memory.
    // The view is used only once the lock has succeeded.
    if (!lock.lock(picture, RowOrder::MemoryOrder, OtherDepths::Refuse)) return false;
    MapChannels(lock.view(), tables.red, tables.green, tables.blue, SpareByte::Keep);
    return true;
}

}  // namespace

bool ChangeBrightnessAbsoluteRGBQVX(HostPicture picture, int32_t r, int32_t g, int32_t b) {
    if (r == 0 && g == 0 && b == 0) return true;
    return ApplyTables(picture, TablesOf([r](int ch) { return BrightnessAbsoluteCurve(ch, r); },
                                         [g](int ch) { return BrightnessAbsoluteCurve(ch, g); },
                                         [b](int ch) { return BrightnessAbsoluteCurve(ch, b); }));
}

bool ChangeBrightnessAbsoluteQVX(HostPicture picture, int32_t x) { return ChangeBrightnessAbsoluteRGBQVX(picture, x, x, x); }

bool ChangeBrightnessLinearRGBQVX(HostPicture picture, double r, double g, double b) {
    if (r == 0.0 && g == 0.0 && b == 0.0) return true;
    // Scale and offset are worked out once per channel here, not again for each of the 256 table
    // entries.
    LinearBrightness kr = LinearBrightnessOf(r), kg = LinearBrightnessOf(g), kb = LinearBrightnessOf(b);
    return ApplyTables(picture, TablesOf([kr](int ch) { return BrightnessLinearCurve(ch, kr); },
                                         [kg](int ch) { return BrightnessLinearCurve(ch, kg); },
                                         [kb](int ch) { return BrightnessLinearCurve(ch, kb); }));
}

bool ChangeBrightnessLinearQVX(HostPicture picture, double x) { return ChangeBrightnessLinearRGBQVX(picture, x, x, x); }

bool ChangeContrastRGBQVX(HostPicture picture, double xr, double xg, double xb) {
    // At 0 the stretch factor x + 1 is 1, which returns every channel value unchanged. An x of 1
    // doubles the distance from 127: 100 becomes 73, and 200 would be 273 and clamps to 255.
    if (xr == 0.0 && xg == 0.0 && xb == 0.0) return true;
    return ApplyTables(picture, TablesOf([xr](int ch) { return ContrastCurve(ch, xr); },
                                         [xg](int ch) { return ContrastCurve(ch, xg); },
                                         [xb](int ch) { return ContrastCurve(ch, xb); }));
}

bool ChangeContrastQVX(HostPicture picture, double x) {
    if (x == 0.0) return true;
    return ChangeContrastRGBQVX(picture, x, x, x);
}

bool ChangeCustomQVX(HostPicture picture, double a, double b) {
    // Only this exact pair is the identity. For example, a = -1 with b = 255 inverts the picture,
    // taking 0 to 255 and 255 to 0.
    if (a == 1.0 && b == 0.0) return true;
    auto curve = [a, b](int ch) { return CustomCurve(ch, a, b); };
    return ApplyTables(picture, TablesOf(curve, curve, curve));
}
