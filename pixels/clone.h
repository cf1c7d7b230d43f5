// Picture methods that turn any picture into a 32-bit one.
#pragma once

#include "interface/records.h"

// A new 32-bit picture of the same size with the picture drawn into it by the host
// (any kind, any depth); null when the host makes no picture.
HostPicture CloneQVX(HostPicture picture);
// The picture itself, with a reference added, when it is a 32-bit packed bitmap;
// otherwise a 32-bit clone; null when its pixels cannot be reached.
HostPicture BitmapQVX(HostPicture picture);
