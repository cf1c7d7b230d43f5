// Rotation by any angle over a background colour: whole quarter turns exactly,
// the rest of at most 45 degrees either way by three shears.
#pragma once

#include "pixels/locked_picture.h"
#include "plugin/records.h"

// "RotateQVX(angle as double,background as color) as picture": angle in degrees,
// counterclockwise as seen. Null for a null or unlockable picture, an angle that
// is not finite, or a picture the host cannot make.
HostPicture RotateQVX(HostPicture picture, double angle, HostColor background);

// The angle brought into 0 <= a < 360 (a tiny negative angle becomes 360.0).
double NormalisedAngle(double angle);

// source is locked; result is a cleared record. angle is in (0, 360] and none of
// 90, 180, 270. True once the pre-turned picture was made (result may still hold
// no picture if a later step failed).
bool RotateAnyAngle(const LockedPicture& source, LockedPicture& result, double angle, HostColor background);
// Turns the locked source by theta degrees into a new result picture.
bool RotateByShears(const LockedPicture& source, LockedPicture& result, double theta, HostColor background);

