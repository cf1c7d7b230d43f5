// Picture methods that expose what lies behind a host picture: the grey mask kept
// in the spare byte of every pixel, the storage kind and handle of its
// description, and a device bitmap made from its packed bitmap.
#pragma once

#include <cstdint>

#include "interface/records.h"

// A new 32-bit grey picture of the mask (inverted with swap); null on failure. A
// picture of another depth is read through its 32-bit copy.
HostPicture EmbededMaskQVX(HostPicture picture, uint32_t swap);
// Sets the mask from the red bytes of mask (inverted with swap); the colour bytes
// are kept, and where mask is smaller the spare bytes outside it too. A picture
// that is not 32-bit is left as it is.
void SetEmbededMaskQVX(HostPicture picture, uint32_t swap, HostPicture mask);
// The kind and handle words of the picture's description; -1 for no picture.
int32_t DataTypeQVX(HostPicture picture);
int32_t DataHandleQVX(HostPicture picture);
// A device bitmap, owned by the caller, of a packed-bitmap picture; 0 on failure
// and for any other kind, whose handle is not read.
int32_t MakeHBITMAPQVX(HostPicture picture);
// Registered, but there are no QuickDraw handles behind a picture: null.
HostPicture PicHandleQVX(HostPicture picture);
HostString PicHandleDataQVX(HostPicture picture);
