// Turning a double-precision result into a channel byte, as the filters do it.
#pragma once

#include <cstdint>

// Truncates toward zero and clamps to 0..255: values at or above 255 give 255,
// values at or below 0 give 0. Infinities clamp like any other value; NaN, which
// no comparison admits, gives 0 rather than an undefined conversion.
inline uint32_t TruncateToChannel(double value) {
    if (value >= 255.0) return 255;
    if (value > 0.0) return static_cast<uint32_t>(value);
    return 0;
}
