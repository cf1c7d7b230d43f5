// The screen without Windows: the X11 display named by DISPLAY. libX11 is loaded
// at run time (platform/posix/xlib_symbols.h), so that the library loads and works
// on machines without X; with no library or no display every screen operation fails.
#include <dlfcn.h>

#include <cstdlib>
#include <cstring>

#include "platform/os.h"
#include "platform/posix/xlib_symbols.h"
#include "platform/system_call_faults.h"
#include "interface/packed_bitmap.h"

namespace os {

void* XlibSymbol(const char* name) {
    static void* library = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    return library ? dlsym(library, name) : nullptr;
}

const Xlib* LoadXlib() {
    static const Xlib* loaded = []() -> const Xlib* {
        static Xlib x;
        const bool all = FindXlib(x.OpenDisplay, "XOpenDisplay") & FindXlib(x.CloseDisplay, "XCloseDisplay") &
                         FindXlib(x.DefaultScreen, "XDefaultScreen") & FindXlib(x.DisplayWidth, "XDisplayWidth") &
                         FindXlib(x.DisplayHeight, "XDisplayHeight") & FindXlib(x.DefaultDepth, "XDefaultDepth") &
                         FindXlib(x.RootWindow, "XRootWindow") & FindXlib(x.DefaultColormap, "XDefaultColormap") &
                         FindXlib(x.GetImage, "XGetImage") & FindXlib(x.GetPixel, "XGetPixel") &
                         FindXlib(x.DestroyImage, "XDestroyImage") & FindXlib(x.QueryColors, "XQueryColors") &
                         FindXlib(x.AllocColor, "XAllocColor") & FindXlib(x.CreateGC, "XCreateGC") &
                         FindXlib(x.SetForeground, "XSetForeground") & FindXlib(x.FillRectangle, "XFillRectangle") &
                         FindXlib(x.FreeGC, "XFreeGC") & FindXlib(x.SetErrorHandler, "XSetErrorHandler") &
                         FindXlib(x.Sync, "XSync");
        return all ? &x : nullptr;
    }();
    return loaded;
}

namespace {

constexpr int kZPixmap = 2;
constexpr unsigned long kAllPlanes = ~0ul;

// X errors seen by ErrorTrap's handler since the process began.
int gXErrors = 0;

int CountXError(Display*, void*) {
    ++gXErrors;
    return 0;
}

// Xlib's default error handler ends the process, and the host's with it. For the
// length of one operation, errors are counted here instead and make the operation
// fail; the program's own handler is put back afterwards.
class ErrorTrap {
public:
    ErrorTrap(const Xlib& x, Display* display)
        : x_(x), display_(display), before_(gXErrors), previous_(x.SetErrorHandler(CountXError)) {}
    ~ErrorTrap() {
        x_.Sync(display_, 0);  // errors of requests still queued come to this handler
        x_.SetErrorHandler(previous_);
    }
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

    // Whether a request made so far drew an error. The requests checked here wait
    // for the server's reply, so their errors have come in by the time they return.
    bool seen() const { return gXErrors != before_; }

private:
    const Xlib& x_;
    Display* display_;
    int before_;
    XErrorHandler previous_;
};

// One connection to the display named by DISPLAY, for one operation.
class Connection {
public:
    Connection() : x_(LoadXlib()) {
        // XOpenDisplay(nullptr) would also read DISPLAY; asking first keeps an
        // unset or empty variable from reaching Xlib at all.
        const char* name = std::getenv("DISPLAY");
        if (x_ && name && *name) display_ = x_->OpenDisplay(name);
        if (display_) screen_ = x_->DefaultScreen(display_);
    }
    ~Connection() {
        if (display_) x_->CloseDisplay(display_);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    explicit operator bool() const { return display_ != nullptr; }
    const Xlib& x() const { return *x_; }
    Display* display() const { return display_; }
    int width() const { return x_->DisplayWidth(display_, screen_); }
    int height() const { return x_->DisplayHeight(display_, screen_); }
    int depth() const { return x_->DefaultDepth(display_, screen_); }
    XID root() const { return x_->RootWindow(display_, screen_); }

    // The first count entries of the default colour map, as 0x00RRGGBB. Where
    // tests fail this call, an entry past the end of any map is asked for as well,
    // which the server refuses with a real error.
    bool colorMap(uint32_t* colors, uint32_t count) const {
        const uint32_t asked = InjectedFailure() ? count + 1 : count;
        XColor* query = static_cast<XColor*>(std::calloc(asked, sizeof(XColor)));
        if (!query) return false;
        for (uint32_t i = 0; i < asked; ++i) query[i].pixel = i < count ? i : ~0ul;
        x_->QueryColors(display_, x_->DefaultColormap(display_, screen_), query, static_cast<int>(asked));
        for (uint32_t i = 0; i < count; ++i)
            colors[i] = static_cast<uint32_t>(query[i].red >> 8) << 16 | static_cast<uint32_t>(query[i].green >> 8) << 8 |
                        static_cast<uint32_t>(query[i].blue >> 8);
        std::free(query);
        return true;
    }

private:
    const Xlib* x_;
    Display* display_ = nullptr;
    int screen_ = 0;
};

// The 8-bit value of a channel that occupies the bits of mask. A channel of fewer
// bits (15 and 16-bit screens) has its bits repeated below themselves, which is
// the colour the X server itself reports for the pixel (XQueryColors on a
// TrueColor map), so 0x10 of 5 bits is 0x84.
uint8_t Channel(unsigned long pixel, unsigned long mask) {
    if (!mask) return 0;
    int shift = 0, bits = 0;
    while (!(mask >> shift & 1)) ++shift;
    while (shift + bits < static_cast<int>(8 * sizeof mask) && (mask >> (shift + bits) & 1)) ++bits;
    unsigned long value = (pixel & mask) >> shift;
    if (bits >= 8) return static_cast<uint8_t>(value >> (bits - 8));
    value <<= 8 - bits;
    for (int repeated = bits; repeated < 8; repeated *= 2) value |= value >> repeated;
    return static_cast<uint8_t>(value);
}

// Packs a captured image into a new bottom-up packed bitmap of the depth a
// Windows screen of the same depth would give; null when a step fails.
void* PackImage(const Connection& c, XImage* image, int width, int height) {
    const uint16_t depth = dib::DepthForDevice(1, c.depth());
    uint8_t header[dib::kInfoHeaderBytes];
    dib::WriteInfoHeader(header, width, height, depth);
    const uint32_t tableEntries = dib::ColorCount(header);
    const uint32_t tableBytes = dib::ColorTableBytes(header);
    const uint32_t imageBytes = dib::ImageBytes(depth, width, height);
    const uint32_t rowBytes = imageBytes / static_cast<uint32_t>(height);
    std::memcpy(header + 20, &imageBytes, 4);  // biSizeImage

    auto* block = static_cast<uint8_t*>(globalAlloc(dib::kInfoHeaderBytes + tableBytes + imageBytes));
    if (!block) return nullptr;
    std::memcpy(block, header, sizeof header);
    if (tableEntries) {
        uint32_t colors[256] = {};
        if (!c.colorMap(colors, tableEntries)) {
            globalFree(block);
            return nullptr;
        }
        std::memcpy(block + dib::kInfoHeaderBytes, colors, tableBytes);  // 0x00RRGGBB is an RGBQUAD
    }
    uint8_t* bits = block + dib::kInfoHeaderBytes + tableBytes;
    for (int y = 0; y < height; ++y) {
        uint8_t* row = bits + static_cast<std::size_t>(height - 1 - y) * rowBytes;
        for (int x = 0; x < width; ++x) {
            const unsigned long pixel = c.x().GetPixel(image, x, y);
            if (depth == 24) {
                row[3 * x] = Channel(pixel, image->blue_mask);
                row[3 * x + 1] = Channel(pixel, image->green_mask);
                row[3 * x + 2] = Channel(pixel, image->red_mask);
            } else {
                // Colour-map indexes, most significant bits first.
                const int bit = x * depth;
                const int shift = 8 - depth - bit % 8;
                row[bit / 8] |= static_cast<uint8_t>((pixel & ((1u << depth) - 1)) << shift);
            }
        }
    }
    return block;
}

}  // namespace

bool screenSize(int32_t* width, int32_t* height) {
    Connection c;
    if (!c) return false;
    *width = c.width();
    *height = c.height();
    return true;
}

void* screenRectToDib(ScreenRect rect) {
    if (rect.right <= rect.left || rect.bottom <= rect.top) return nullptr;
    Connection c;
    if (!c) return nullptr;
    // Clamped to the screen, as Xlib refuses any part outside the root window.
    if (rect.left < 0) rect.left = 0;
    if (rect.top < 0) rect.top = 0;
    if (rect.right > c.width()) rect.right = c.width();
    if (rect.bottom > c.height()) rect.bottom = c.height();
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    if (width <= 0 || height <= 0) return nullptr;
    ErrorTrap trap(c.x(), c.display());
    // Where tests fail this call, the request reaches one pixel past the screen's
    // right edge, which the server refuses with a real error.
    const int asked = InjectedFailure() ? c.width() - rect.left + 1 : width;
    XImage* image = c.x().GetImage(c.display(), c.root(), rect.left, rect.top, static_cast<unsigned>(asked),
                                   static_cast<unsigned>(height), kAllPlanes, kZPixmap);
    if (!image || trap.seen()) {
        if (image) c.x().DestroyImage(image);
        return nullptr;
    }
    void* block = PackImage(c, image, width, height);
    c.x().DestroyImage(image);
    if (block && trap.seen()) {  // the colour map's query drew an error
        globalFree(block);
        return nullptr;
    }
    return block;
}

void holdScreenConnection() {
    static Connection* held = nullptr;
    if (!held) held = new Connection;
}

void* deviceBitmapFromDib(void*) { return nullptr; }
// There are no device contexts without Windows.
void* newDrawingContext(int32_t, int32_t, uint32_t**) { return nullptr; }
void finishDrawing() {}
void deleteDrawingContext(void*) {}
void deleteDeviceBitmap(void*) {}
long liveSystemObjects() { return 0; }

int64_t systemPalette(PaletteEntry* entries, int maxEntries) {
    Connection c;
    if (!c) return -1;
    const uint32_t n = dib::ScreenColorCount(1, c.depth());
    uint32_t wanted = n < static_cast<uint32_t>(maxEntries) ? n : static_cast<uint32_t>(maxEntries);
    if (wanted > 256) wanted = 256;
    // As with Windows, a true-colour screen has no system palette to read.
    if (c.depth() <= 8) {
        ErrorTrap trap(c.x(), c.display());
        uint32_t colors[256] = {};
        if (!c.colorMap(colors, wanted) || trap.seen()) return -1;
        for (uint32_t i = 0; i < wanted; ++i)
            entries[i] = PaletteEntry{static_cast<uint8_t>(colors[i] >> 16), static_cast<uint8_t>(colors[i] >> 8),
                                      static_cast<uint8_t>(colors[i]), 0};
    }
    return n;
}

void paintDesktop(void*) {}

}  // namespace os
