// The screen helpers of the tests under X: the root window painted through Xlib,
// found at run time as the plugin finds it.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/posix/xlib_symbols.h"
#include "platform/test_screen.h"

namespace testscreen {
namespace {

using os::LoadXlib;
using os::Xlib;
using os::XColor;
using os::Display;
using os::XID;
using os::GC;
using ErrorHandler = os::XErrorHandler;

int gCountedErrors = 0;
// The handler that was active before counting began; null makes Xlib go back to its default one.
ErrorHandler gBeforeCounting = nullptr;

// Returning lets the program carry on after an X error, whereas Xlib's default handler ends the
// process.
int CountError(Display*, void*) {
    ++gCountedErrors;
    return 0;
}

std::string gSavedDisplay;
bool gHidden = false;

// One connection kept open for the whole test program: an X server such as Xvfb
// resets, and clears its root window, when its last client goes.
Display* Connection() {
    static Display* display = nullptr;
    const Xlib* x = LoadXlib();
    const char* name = std::getenv("DISPLAY");
    // A failed open leaves the pointer null, so the next call tries again. Once open, the
    // connection is returned even while DISPLAY is unset.
    if (!display && x && name && *name) display = x->OpenDisplay(name);
    return display;
}

}  // namespace

bool available() {
    const char* name = std::getenv("DISPLAY");
    // DISPLAY is tested here as well because Connection() still returns an open connection after
    // hideDisplay.
    return name && *name && Connection();
}

bool showSolid(int32_t left, int32_t top, int32_t width, int32_t height, uint32_t color) {
    if (!available()) return false;
    const Xlib* x = LoadXlib();
    Display* display = Connection();
    const int screen = x->DefaultScreen(display);
    const XID root = x->RootWindow(display, screen);
    // X channels have 16 bits. Multiplying by 257 repeats the byte, so 0x80 becomes 0x8080 and 255
    // becomes 65535, full intensity.
    XColor c{0, static_cast<unsigned short>((color >> 16 & 255) * 257), static_cast<unsigned short>((color >> 8 & 255) * 257),
             static_cast<unsigned short>((color & 255) * 257), 0, 0};
    // Fills in c.pixel, the value drawn with below; zero means no colour was allocated, and
    // nothing is painted.
    bool done = x->AllocColor(display, x->DefaultColormap(display, screen), &c) != 0;
    if (done) {
        GC gc = x->CreateGC(display, root, 0, nullptr);
        x->SetForeground(display, gc, c.pixel);
        x->FillRectangle(display, root, gc, left, top, static_cast<unsigned>(width), static_cast<unsigned>(height));
        x->FreeGC(display, gc);
        // Waits until the server has carried out the drawing, so a capture made right after sees
        // it; 0 keeps queued events.
        x->Sync(display, 0);
    }
    return done;
}

uint32_t shownColor(uint32_t color) {
    if (!available()) return 0xFFFFFFFF;
    const Xlib* x = LoadXlib();
    Display* display = Connection();
    const XID map = x->DefaultColormap(display, x->DefaultScreen(display));
    XColor c{0, static_cast<unsigned short>((color >> 16 & 255) * 257), static_cast<unsigned short>((color >> 8 & 255) * 257),
             static_cast<unsigned short>((color & 255) * 257), 0, 0};
    if (!x->AllocColor(display, map, &c)) return 0xFFFFFFFF;
    XColor shown{c.pixel, 0, 0, 0, 0, 0};
    x->QueryColors(display, map, &shown, 1);
    return uint32_t{shown.red} >> 8 << 16 | uint32_t{shown.green} >> 8 << 8 | uint32_t{shown.blue} >> 8;
}

// What is painted on the root window stays until painted over.
void hideSolid() {}

bool deviceBitmapPixels(void*, int32_t*, int32_t*, std::vector<uint32_t>*) { return false; }
bool isDeviceBitmap(void*) { return false; }
void deleteDeviceBitmap(void*) {}
int gdiObjects() { return -1; }
long globalBlocks() { return -1; }

namespace {

// The X resource extension's client list and per-client counts (libXRes).
struct XResClient {
    XID base, mask;
};
struct XResType {
    unsigned long atom;
    unsigned int count;
};
struct XResClientIdSpec {
    XID client;
    unsigned int mask;
};
struct XResClientIdValue {
    XResClientIdSpec spec;
    long length;
    void* value;
};
constexpr unsigned int kClientIdPidMask = 1u << 1;
struct XRes {
    int (*QueryClients)(Display*, int*, XResClient**);
    int (*QueryClientResources)(Display*, XID, int*, XResType**);
    int (*QueryClientIds)(Display*, long, XResClientIdSpec*, long*, XResClientIdValue**);
    pid_t (*GetClientPid)(XResClientIdValue*);
    void (*ClientIdsDestroy)(long, XResClientIdValue*);
    int (*Free)(void*);
};

const XRes* LoadXRes() {
    static const XRes* loaded = []() -> const XRes* {
        static XRes r;
        void* library = dlopen("libXRes.so.1", RTLD_NOW | RTLD_LOCAL);
        if (!library) return nullptr;
        r.QueryClients = reinterpret_cast<decltype(r.QueryClients)>(dlsym(library, "XResQueryClients"));
        r.QueryClientResources =
            reinterpret_cast<decltype(r.QueryClientResources)>(dlsym(library, "XResQueryClientResources"));
        r.QueryClientIds = reinterpret_cast<decltype(r.QueryClientIds)>(dlsym(library, "XResQueryClientIds"));
        r.GetClientPid = reinterpret_cast<decltype(r.GetClientPid)>(dlsym(library, "XResGetClientPid"));
        r.ClientIdsDestroy = reinterpret_cast<decltype(r.ClientIdsDestroy)>(dlsym(library, "XResClientIdsDestroy"));
        r.Free = reinterpret_cast<decltype(r.Free)>(os::XlibSymbol("XFree"));
        return r.QueryClients && r.QueryClientResources && r.QueryClientIds && r.GetClientPid && r.ClientIdsDestroy &&
                       r.Free
                   ? &r
                   : nullptr;
    }();
    return loaded;
}

}  // namespace

long xResources() {
    const XRes* r = LoadXRes();
    Display* display = available() ? Connection() : nullptr;
    if (!r || !display) return -1;
    int clients = 0;
    XResClient* list = nullptr;
    if (!r->QueryClients(display, &clients, &list)) return -1;
    // Only this process's clients: other programs on the same display (a test run
    // beside this one) come and go as they please.
    long total = 0;
    bool foundOurs = false;
    for (int i = 0; i < clients; ++i) {
        XResClientIdSpec spec{list[i].base, kClientIdPidMask};
        long ids = 0;
        XResClientIdValue* values = nullptr;
        if (r->QueryClientIds(display, 1, &spec, &ids, &values) != 0) continue;  // Success is 0 here
        pid_t pid = -1;
        // The server's own client has base 0, which asks for every client: the
        // answer for this one is the one that names it.
        for (long k = 0; k < ids; ++k)
            if (values[k].spec.client == list[i].base && values[k].spec.mask == kClientIdPidMask)
                pid = r->GetClientPid(&values[k]);
        r->ClientIdsDestroy(ids, values);
        if (pid != getpid()) continue;
        foundOurs = true;
        total += 1;
        int types = 0;
        XResType* counts = nullptr;
        if (!r->QueryClientResources(display, list[i].base, &types, &counts)) continue;
        for (int t = 0; t < types; ++t) total += counts[t].count;
        if (counts) r->Free(counts);
    }
    if (list) r->Free(list);
    // The test's own connection is one of ours: without it, the server does not tell
    // whose clients are whose, and there is nothing to count.
    return foundOurs ? total : -1;
}

// No desktop and no device contexts under X.
bool paintDesktopHere(uint32_t, int32_t, int32_t, std::vector<uint32_t>*) { return false; }
void restoreDesktop() {}
bool fillThroughDeviceContext(void*, int32_t, int32_t, int32_t, int32_t, uint32_t) { return false; }

int64_t systemPalette(std::vector<uint32_t>* entries) {
    entries->clear();
    if (!available()) return -1;
    const Xlib* x = LoadXlib();
    Display* display = Connection();
    const int screen = x->DefaultScreen(display);
    const int depth = x->DefaultDepth(display, screen);
    if (depth <= 8) {
        std::vector<XColor> query(std::size_t{1} << depth);
        // QueryColors looks up the pixel value stored in each element, so these are set first.
        for (std::size_t i = 0; i < query.size(); ++i) query[i].pixel = i;
        x->QueryColors(display, x->DefaultColormap(display, screen), query.data(), static_cast<int>(query.size()));
        for (const XColor& c : query)
            entries->push_back(uint32_t{c.red} >> 8 << 16 | uint32_t{c.green} >> 8 << 8 | uint32_t{c.blue} >> 8);
    }
    // Depth 8 gives 256 and depth 24 gives 16777216, while depth 32 wraps to 0 and gives 1.
    return int64_t{1} << (depth % 32);
}

bool installCountingErrorHandler() {
    const Xlib* x = LoadXlib();
    if (!x) return false;
    gCountedErrors = 0;
    gBeforeCounting = x->SetErrorHandler(CountError);
    return true;
}

void removeCountingErrorHandler() {
    if (const Xlib* x = LoadXlib()) x->SetErrorHandler(gBeforeCounting);
}

int countedErrors() { return gCountedErrors; }

bool countingErrorHandlerInstalled() {
    const Xlib* x = LoadXlib();
    if (!x) return false;
    // Xlib has no call that only reads the handler, so one is set to learn the current one, which
    // goes straight back.
    ErrorHandler current = x->SetErrorHandler(CountError);
    x->SetErrorHandler(current);
    return current == CountError;
}

bool hideDisplay() {
    // Copied, since the pointer from getenv may not outlive the unsetenv below.
    if (const char* name = std::getenv("DISPLAY")) gSavedDisplay = name;
    else gSavedDisplay.clear();
    gHidden = true;
    unsetenv("DISPLAY");
    return true;
}

void restoreDisplay() {
    // A DISPLAY that was unset or empty before hiding stays unset, and without a preceding
    // hideDisplay nothing changes.
    if (gHidden && !gSavedDisplay.empty()) setenv("DISPLAY", gSavedDisplay.c_str(), 1);
    gHidden = false;
}

}  // namespace testscreen
