// Rotation by any angle over a background colour: whole quarter turns exactly,
// the rest of at most 45 degrees either way by three shears.
#pragma once

#include "interface/records.h"

// "RotateQVX(angle as double,background as color) as picture": angle in degrees,
// counterclockwise as seen. Null for a null or unlockable picture, an angle that
// is not finite, or a picture the host cannot make.
HostPicture RotateQVX(HostPicture picture, double angle, HostColor background);

// The angle brought into 0 <= a < 360 (a tiny negative angle becomes 360.0).
double NormalisedAngle(double angle);
