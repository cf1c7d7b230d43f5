// Channel values as the filters write them: whole numbers or doubles clamped to
// a byte, and the bytes of a PixelFormat32 word.
#pragma once

#include <cstdint>

// Below 0 gives 0, above 255 gives 255.
inline uint32_t ClampChannel(int64_t value) {
    return value < 0 ? 0u : value > 255 ? 255u : static_cast<uint32_t>(value);
}

// Below 0.0 gives 0, above 255.0 gives 255, otherwise the value truncated toward
// zero. NaN, whose channel value is undefined, gives 0 rather than an undefined
// conversion.
inline uint32_t ChannelFromDouble(double value) {
    if (value > 255.0) return 255u;
    if (value >= 0.0) return static_cast<uint32_t>(value);
    return 0u;
}

// Byte positions in a pixel word: 0 blue, 1 green, 2 red, 3 the spare byte.
constexpr int kBlueShift = 0;
constexpr int kGreenShift = 8;
constexpr int kRedShift = 16;

inline uint32_t RedOf(uint32_t pixel) { return (pixel >> kRedShift) & 0xFF; }
inline uint32_t GreenOf(uint32_t pixel) { return (pixel >> kGreenShift) & 0xFF; }
inline uint32_t BlueOf(uint32_t pixel) { return (pixel >> kBlueShift) & 0xFF; }

// A pixel with the given colour bytes and 0 in its spare byte.
inline uint32_t PixelOf(uint32_t red, uint32_t green, uint32_t blue) {
    return red << kRedShift | green << kGreenShift | blue << kBlueShift;
}
