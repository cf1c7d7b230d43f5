// Picture methods that overwrite the picture they are called on (the target) with
// new pixels computed from others, byte 3 zeroed. Each answers false, with the
// target unchanged, when a picture is null, cannot be locked or differs in size.
#pragma once

#include "interface/records.h"

// The weighted sum source * sourcepercent + dest * destpercent, in fixed point with
// 10 fractional bits, wrapping modulo 256.
bool BlendQVX(HostPicture target, HostPicture source, double sourcepercent, HostPicture dest, double destpercent);
// Per pixel, the mask's red byte steers from source (0) to dest (255).
bool BlendWithMaskQVX(HostPicture target, HostPicture source, HostPicture dest, HostPicture mask);
// Grey by GreyBase's channel weights, then tinted by SepiaBase.
bool TintPictureQVX(HostPicture target, HostColor greyBase, HostColor sepiaBase);
