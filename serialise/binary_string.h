// Pictures to and from byte strings (the format is in binary_string_kernels.h).
#pragma once

#include <cstdint>

#include "interface/records.h"
#include "serialise/binary_string_kernels.h"

// "PicturetoBinaryStringQVX(p as picture) as string": a new string with encoding
// 0xFFFF, or null when the picture cannot be locked, is not 32 bits per pixel, is
// too large for a string, or the host makes no string.
HostString PicturetoBinaryStringQVX(HostPicture picture);
// "BinaryStringtoPictureQVX(data as String) as Picture": a new 32-bit picture
// (spare byte 0), or null for a string that is not a well-formed picture string
// (see ReadBinaryStringHeader). A new picture whose pixels cannot be reached as
// the header's 32-bit size comes back blank.
HostPicture BinaryStringtoPictureQVX(HostString data);
