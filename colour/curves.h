// Picture methods that rewrite the red, green and blue bytes of every pixel in
// place through a per-channel curve, keeping byte 3. Each answers true at once,
// without touching the picture, when its arguments change nothing; otherwise
// true when done and false when the pixels cannot be reached. A method the host
// knows in two forms, one value per channel or one for all three, has a handler
// for each: the per-channel one ends in RGBQVX.
#pragma once

#include <cstdint>

#include "interface/records.h"

// Whole-number shift per channel, saturated at 0 and 255.
bool ChangeBrightnessAbsoluteRGBQVX(HostPicture picture, int32_t r, int32_t g, int32_t b);
bool ChangeBrightnessAbsoluteQVX(HostPicture picture, int32_t x);
// Pulls channels towards white (positive) or black (negative).
bool ChangeBrightnessLinearRGBQVX(HostPicture picture, double r, double g, double b);
bool ChangeBrightnessLinearQVX(HostPicture picture, double x);
// Stretches channels away from 127 by (x + 1).
bool ChangeContrastRGBQVX(HostPicture picture, double xr, double xg, double xb);
bool ChangeContrastQVX(HostPicture picture, double x);
// ch * a + b on every channel.
bool ChangeCustomQVX(HostPicture picture, double a, double b);
