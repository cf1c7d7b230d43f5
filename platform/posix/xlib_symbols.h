// Xlib's functions, found at run time in libX11 (loaded once, on first use), so
// that programs load and work on machines without X. Only the functions the
// screen capture and the tests' screen helpers use are declared, with the leading
// fields of XImage and XColor as Xlib lays them out.
#pragma once

namespace os {

// The address of an Xlib function; null when libX11 or the function is missing.
void* XlibSymbol(const char* name);

// Sets `function` to the Xlib function of that name; false when it is missing.
template <typename Function>
bool FindXlib(Function& function, const char* name) {
    function = reinterpret_cast<Function>(XlibSymbol(name));
    return function != nullptr;
}

using Display = struct _XDisplay;
using XID = unsigned long;
using GC = void*;
using XErrorHandler = int (*)(Display*, void* /* XErrorEvent* */);

struct XImage {
    int width, height;
    int xoffset;
    int format;
    char* data;
    int byte_order;
    int bitmap_unit;
    int bitmap_bit_order;
    int bitmap_pad;
    int depth;
    int bytes_per_line;
    int bits_per_pixel;
    unsigned long red_mask, green_mask, blue_mask;
    // more fields follow that are not used here
};

struct XColor {
    unsigned long pixel;
    unsigned short red, green, blue;
    char flags;
    char pad;
};

struct Xlib {
    Display* (*OpenDisplay)(const char*);
    int (*CloseDisplay)(Display*);
    int (*DefaultScreen)(Display*);
    int (*DisplayWidth)(Display*, int);
    int (*DisplayHeight)(Display*, int);
    int (*DefaultDepth)(Display*, int);
    XID (*RootWindow)(Display*, int);
    XID (*DefaultColormap)(Display*, int);
    XImage* (*GetImage)(Display*, XID, int, int, unsigned, unsigned, unsigned long, int);
    unsigned long (*GetPixel)(XImage*, int, int);
    int (*DestroyImage)(XImage*);
    int (*QueryColors)(Display*, XID, XColor*, int);
    int (*AllocColor)(Display*, XID, XColor*);
    GC (*CreateGC)(Display*, XID, unsigned long, void*);
    int (*SetForeground)(Display*, GC, unsigned long);
    int (*FillRectangle)(Display*, XID, GC, int, int, unsigned, unsigned);
    int (*FreeGC)(Display*, GC);
    XErrorHandler (*SetErrorHandler)(XErrorHandler);
    int (*Sync)(Display*, int);
};

// Found on first use and kept: null when libX11 or any of the functions is not there.
const Xlib* LoadXlib();

}  // namespace os
