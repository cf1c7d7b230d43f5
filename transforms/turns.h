// Picture methods that return a new picture turned by a right angle or mirrored.
#pragma once

#include "interface/records.h"

HostPicture Rotate90QVX(HostPicture picture);
HostPicture Rotate180QVX(HostPicture picture);
HostPicture Rotate270QVX(HostPicture picture);
HostPicture HMirrorQVX(HostPicture picture);
HostPicture VMirrorQVX(HostPicture picture);
