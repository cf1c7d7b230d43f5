// The screen helpers of the tests on Windows: a topmost popup window filled with
// one colour, device bitmaps read back with GetDIBits, and device contexts, GDI
// objects and global-memory blocks counted through the test program's own imports,
// apart from the platform layer's bookkeeping.
#include <windows.h>

#include <tlhelp32.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <vector>

#include "platform/os.h"
#include "platform/test_screen.h"

namespace testscreen {
namespace {

// Windows put up by showSolid and not yet destroyed; several calls add up until hideSolid removes
// them together.
std::vector<HWND> gWindows;

// Handles whatever the window system sent, then waits a little.
void Pump(DWORD milliseconds) {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
    // GDI batches drawing calls, so they are pushed out before the sleep.
    GdiFlush();
    Sleep(milliseconds);
}

// Lets the window system catch up with what was hidden.
void Settle() {
    // About 300 ms in all, in short rounds so that messages arriving meanwhile are handled too.
    for (int round = 0; round < 10; ++round) Pump(30);
}

// The screen's colour at (x, y) as 0x00RRGGBB, read back as the plugin reads it.
uint32_t ScreenColorAt(int32_t x, int32_t y) {
    HDC screen = GetDC(nullptr);
    const COLORREF c = GetPixel(screen, x, y);
    ReleaseDC(nullptr, screen);
    // No 0x00RRGGBB colour has its top byte set, so an unreadable pixel never matches the colour
    // waited for.
    if (c == CLR_INVALID) return 0xFFFFFFFF;
    return uint32_t{GetRValue(c)} << 16 | uint32_t{GetGValue(c)} << 8 | GetBValue(c);
}

uint32_t FromColorRef(COLORREF c) {
    if (c == CLR_INVALID) return 0xFFFFFFFF;
    return uint32_t{GetRValue(c)} << 16 | uint32_t{GetGValue(c)} << 8 | GetBValue(c);
}

// The colour a pixel of the screen set to color shows, read back from the screen
// itself (its bottom right pixel, put back afterwards); 0xFFFFFFFF when the screen
// cannot be read.
uint32_t ShownOnScreen(uint32_t color) {
    int32_t width = 0, height = 0;
    if (!os::screenSize(&width, &height)) return 0xFFFFFFFF;
    HDC screen = GetDC(nullptr);
    if (!screen) return 0xFFFFFFFF;
    const int x = width - 1, y = height - 1;
    const COLORREF before = GetPixel(screen, x, y);
    SetPixel(screen, x, y, RGB(color >> 16 & 255, color >> 8 & 255, color & 255));
    const COLORREF c = GetPixel(screen, x, y);
    if (before != CLR_INVALID) SetPixel(screen, x, y, before);
    ReleaseDC(nullptr, screen);
    return FromColorRef(c);
}

// The colour a pixel set to color shows in a device bitmap compatible with the
// screen, the form in which the screen is copied; 0xFFFFFFFF when there is none.
// On Windows that bitmap has the screen's format; Wine makes 16-bit ones 5-5-5
// on a 5-6-5 screen, so there a green of 6 bits keeps only 5.
uint32_t ShownInDeviceBitmap(uint32_t color) {
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 1, 1);
    COLORREF c = CLR_INVALID;
    if (dc && bitmap) {
        HGDIOBJ before = SelectObject(dc, bitmap);
        SetPixel(dc, 0, 0, RGB(color >> 16 & 255, color >> 8 & 255, color & 255));
        c = GetPixel(dc, 0, 0);
        SelectObject(dc, before);
    }
    if (bitmap) DeleteObject(bitmap);
    if (dc) DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return FromColorRef(c);
}

// Waits until the screen shows the colour, as its format shows it, at the
// rectangle's corners and centre:
// on a slow or busy machine a new window is mapped and painted well after it is
// shown. Gives up after a bound and says what the screen showed instead.
bool WaitUntilShown(HWND window, int32_t left, int32_t top, int32_t width, int32_t height, uint32_t color) {
    int32_t screenWidth = 0, screenHeight = 0;
    os::screenSize(&screenWidth, &screenHeight);
    const int32_t right = left + width - 1, bottom = top + height - 1;
    const int32_t points[][2] = {{left, top}, {right, top}, {left, bottom}, {right, bottom},
                                 {left + width / 2, top + height / 2}};
    color = ShownOnScreen(color);
    const DWORD start = GetTickCount(), bound = 60000;
    for (;;) {
        int32_t wrongX = 0, wrongY = 0;
        uint32_t wrong = 0;
        bool all = true;
        for (const auto& p : points) {
            if (p[0] < 0 || p[1] < 0 || p[0] >= screenWidth || p[1] >= screenHeight) continue;
            const uint32_t seen = ScreenColorAt(p[0], p[1]);
            if (seen != color) {
                all = false;
                wrongX = p[0], wrongY = p[1], wrong = seen;
                break;
            }
        }
        if (all) return true;
        if (GetTickCount() - start > bound) {
            std::fprintf(stderr, "showSolid: after %lu ms the screen shows %06lX at (%ld, %ld), not %06lX\n",
                         static_cast<unsigned long>(bound), static_cast<unsigned long>(wrong),
                         static_cast<long>(wrongX), static_cast<long>(wrongY), static_cast<unsigned long>(color));
            return false;
        }
        InvalidateRect(window, nullptr, FALSE);
        Pump(50);
    }
}

// Paints the whole client area with the window's colour whenever asked.
LRESULT CALLBACK SolidWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Claims the background is erased, since WM_PAINT covers the whole client area anyway.
    if (message == WM_ERASEBKGND) return 1;
    if (message == WM_PAINT) {
        PAINTSTRUCT paint;
        // BeginPaint also marks the area as painted; without it Windows would keep sending
        // WM_PAINT.
        HDC dc = BeginPaint(window, &paint);
        RECT all;
        GetClientRect(window, &all);
        // The colour is the COLORREF that showSolid stored in the window's user data.
        HBRUSH brush = CreateSolidBrush(static_cast<COLORREF>(GetWindowLongPtrA(window, GWLP_USERDATA)));
        FillRect(dc, &all, brush);
        DeleteObject(brush);
        EndPaint(window, &paint);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

bool available() {
    HDC screen = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    if (!screen) return false;
    DeleteDC(screen);
    return true;
}

bool showSolid(int32_t left, int32_t top, int32_t width, int32_t height, uint32_t color) {
    // The class is registered once per process; after a failure this stays false and the next call
    // tries again.
    static bool registered = false;
    if (!registered) {
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = SolidWindowProc;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = "QvxSolidTestWindow";
        registered = RegisterClassA(&windowClass) != 0;
        if (!registered) {
            std::fprintf(stderr, "showSolid: cannot register the window class (error %lu)\n",
                         static_cast<unsigned long>(GetLastError()));
            return false;
        }
    }
    // Created without WS_VISIBLE, so the colour can be stored before the first paint.
    HWND window = CreateWindowExA(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, "QvxSolidTestWindow", "", WS_POPUP, left, top,
                                  width, height, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    if (!window) {
        std::fprintf(stderr, "showSolid: no window (error %lu)\n", static_cast<unsigned long>(GetLastError()));
        return false;
    }
    // Recorded before the wait, so hideSolid also destroys a window whose colour never showed up.
    gWindows.push_back(window);
    // COLORREF is 0x00BBGGRR.
    const COLORREF colorRef = RGB(color >> 16 & 255, color >> 8 & 255, color & 255);
    SetWindowLongPtrA(window, GWLP_USERDATA, static_cast<LONG_PTR>(colorRef));
    // Shown without activation, which leaves the keyboard focus where it was.
    ShowWindow(window, SW_SHOWNOACTIVATE);
    SetWindowPos(window, HWND_TOPMOST, left, top, width, height, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    // Sends a pending WM_PAINT straight to the window procedure instead of leaving it to the
    // message loop.
    UpdateWindow(window);
    return WaitUntilShown(window, left, top, width, height, color);
}

uint32_t shownColor(uint32_t color) { return ShownInDeviceBitmap(color); }

void hideSolid() {
    if (gWindows.empty()) return;
    for (HWND window : gWindows) DestroyWindow(window);
    gWindows.clear();
    // Reached only when windows were destroyed, so a call with nothing shown costs no waiting.
    Settle();
}

void deleteDeviceBitmap(void* bitmap) { DeleteObject(static_cast<HGDIOBJ>(bitmap)); }

bool isDeviceBitmap(void* handle) { return handle && GetObjectType(static_cast<HGDIOBJ>(handle)) == OBJ_BITMAP; }

bool deviceBitmapPixels(void* bitmap, int32_t* width, int32_t* height, std::vector<uint32_t>* pixels) {
    if (!isDeviceBitmap(bitmap)) return false;
    BITMAP bm;
    if (!GetObjectA(static_cast<HBITMAP>(bitmap), sizeof bm, &bm)) return false;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = bm.bmWidth;
    info.bmiHeader.biHeight = -bm.bmHeight;  // rows from the top
    info.bmiHeader.biPlanes = 1;
    // At 32 bits a pixel fills exactly one uint32_t and rows need no padding, so the vector can
    // receive the rows directly.
    info.bmiHeader.biBitCount = 32;
    pixels->assign(static_cast<std::size_t>(bm.bmWidth) * bm.bmHeight, 0);
    HDC dc = GetDC(nullptr);
    const int rows = GetDIBits(dc, static_cast<HBITMAP>(bitmap), 0, static_cast<UINT>(bm.bmHeight), pixels->data(),
                               &info, DIB_RGB_COLORS);
    ReleaseDC(nullptr, dc);
    // The fourth byte of a 32-bit pixel carries no colour and may hold anything, so it is cleared
    // for comparison with 0x00RRGGBB.
    for (uint32_t& p : *pixels) p &= 0xFFFFFF;
    *width = bm.bmWidth;
    *height = bm.bmHeight;
    // Success means all rows were copied; the size and the vector are set even when this is false.
    return rows == bm.bmHeight;
}

namespace {

// Wine keeps no count of a process's GDI objects (GetGuiResources answers 0, with
// ERROR_CALL_NOT_IMPLEMENTED), so the test program counts them itself: the slots of
// the import tables through which its copy of the platform layer, and the plugin
// libraries it has loaded, reach GDI, USER and global memory are pointed at
// wrappers that record what is made and released. The platform layer's code is
// left as it is.
std::set<void*> gSystemObjects;  // device contexts and GDI objects made and not released
std::set<void*> gGlobalBlocks;   // every global-memory block allocated

void** ImportSlot(HMODULE module, const char* library, const char* function) {
    auto* base = reinterpret_cast<uint8_t*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!imports.VirtualAddress) return nullptr;
    for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); d->Name; ++d) {
        if (lstrcmpiA(reinterpret_cast<const char*>(base + d->Name), library) != 0 || !d->OriginalFirstThunk) continue;
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (!std::strcmp(reinterpret_cast<const char*>(byName->Name), function))
                return reinterpret_cast<void**>(&slots->u1.Function);
        }
    }
    return nullptr;
}

// Points the module's import slot at the wrapper, keeping what it held (the same
// system function for every module); false when the module does not import it.
template <typename Function>
bool Hook(HMODULE module, const char* library, const char* function, Function wrapper, Function* original) {
    void** slot = ImportSlot(module, library, function);
    if (!slot) return false;
    if (*slot == reinterpret_cast<void*>(wrapper)) return true;
    DWORD protection;
    if (!VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &protection)) return false;
    *original = reinterpret_cast<Function>(*slot);
    *slot = reinterpret_cast<void*>(wrapper);
    VirtualProtect(slot, sizeof *slot, protection, &protection);
    return true;
}

template <typename Handle>
Handle Made(Handle handle) {
    if (handle) gSystemObjects.insert(handle);
    return handle;
}
template <typename Result>
Result Released(Result done, void* handle) {
    if (done) gSystemObjects.erase(handle);
    return done;
}

decltype(&CreateDCA) gCreateDCA;
decltype(&CreateCompatibleDC) gCreateCompatibleDC;
decltype(&CreateCompatibleBitmap) gCreateCompatibleBitmap;
decltype(&CreateDIBitmap) gCreateDIBitmap;
decltype(&CreateDIBSection) gCreateDIBSection;
decltype(&CreatePalette) gCreatePalette;
decltype(&DeleteDC) gDeleteDC;
decltype(&DeleteObject) gDeleteObject;
decltype(&GetDC) gGetDC;
decltype(&ReleaseDC) gReleaseDC;
decltype(&GlobalAlloc) gGlobalAlloc;
decltype(&GlobalReAlloc) gGlobalReAlloc;

HDC WINAPI CountedCreateDCA(LPCSTR driver, LPCSTR device, LPCSTR port, const DEVMODEA* mode) {
    return Made(gCreateDCA(driver, device, port, mode));
}
HDC WINAPI CountedCreateCompatibleDC(HDC dc) { return Made(gCreateCompatibleDC(dc)); }
HBITMAP WINAPI CountedCreateCompatibleBitmap(HDC dc, int width, int height) {
    return Made(gCreateCompatibleBitmap(dc, width, height));
}
HBITMAP WINAPI CountedCreateDIBitmap(HDC dc, const BITMAPINFOHEADER* header, DWORD init, const void* bits,
                                     const BITMAPINFO* info, UINT usage) {
    return Made(gCreateDIBitmap(dc, header, init, bits, info, usage));
}
HBITMAP WINAPI CountedCreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                                       DWORD offset) {
    return Made(gCreateDIBSection(dc, info, usage, bits, section, offset));
}
HPALETTE WINAPI CountedCreatePalette(const LOGPALETTE* palette) { return Made(gCreatePalette(palette)); }
BOOL WINAPI CountedDeleteDC(HDC dc) { return Released(gDeleteDC(dc), dc); }
BOOL WINAPI CountedDeleteObject(HGDIOBJ object) { return Released(gDeleteObject(object), object); }
HDC WINAPI CountedGetDC(HWND window) { return Made(gGetDC(window)); }
int WINAPI CountedReleaseDC(HWND window, HDC dc) { return Released(gReleaseDC(window, dc), dc); }
HGLOBAL WINAPI CountedGlobalAlloc(UINT flags, SIZE_T bytes) {
    HGLOBAL block = gGlobalAlloc(flags, bytes);
    if (block) gGlobalBlocks.insert(block);
    return block;
}
HGLOBAL WINAPI CountedGlobalReAlloc(HGLOBAL block, SIZE_T bytes, UINT flags) {
    HGLOBAL moved = gGlobalReAlloc(block, bytes, flags);
    if (moved) gGlobalBlocks.insert(moved);
    return moved;
}

bool HookModule(HMODULE m) {
    return Hook(m, "gdi32.dll", "CreateDCA", CountedCreateDCA, &gCreateDCA) &
           Hook(m, "gdi32.dll", "CreateCompatibleDC", CountedCreateCompatibleDC, &gCreateCompatibleDC) &
           Hook(m, "gdi32.dll", "CreateCompatibleBitmap", CountedCreateCompatibleBitmap, &gCreateCompatibleBitmap) &
           Hook(m, "gdi32.dll", "CreateDIBitmap", CountedCreateDIBitmap, &gCreateDIBitmap) &
           Hook(m, "gdi32.dll", "CreatePalette", CountedCreatePalette, &gCreatePalette) &
           Hook(m, "gdi32.dll", "DeleteDC", CountedDeleteDC, &gDeleteDC) &
           Hook(m, "gdi32.dll", "DeleteObject", CountedDeleteObject, &gDeleteObject) &
           Hook(m, "user32.dll", "GetDC", CountedGetDC, &gGetDC) &
           Hook(m, "user32.dll", "ReleaseDC", CountedReleaseDC, &gReleaseDC) &
           Hook(m, "kernel32.dll", "GlobalAlloc", CountedGlobalAlloc, &gGlobalAlloc) &
           Hook(m, "kernel32.dll", "GlobalReAlloc", CountedGlobalReAlloc, &gGlobalReAlloc);
}

// Before each count: the program itself once, and each plugin library loaded since
// the last count (CreateDIBSection only where something imports it); false when
// an import is not where it should be.
bool Counting() {
    static const bool program = HookModule(GetModuleHandleA(nullptr));
    static std::set<HMODULE> plugins;
    bool all = program;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return false;
    MODULEENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Module32First(snapshot, &entry); more; more = Module32Next(snapshot, &entry))
        if (std::strncmp(entry.szModule, "QVXPicturePlugin", 16) == 0 && plugins.insert(entry.hModule).second)
            all = HookModule(entry.hModule) && all;
    CloseHandle(snapshot);
    if (void** slot = ImportSlot(GetModuleHandleA(nullptr), "gdi32.dll", "CreateDIBSection"))
        if (*slot != reinterpret_cast<void*>(CountedCreateDIBSection))
            Hook(GetModuleHandleA(nullptr), "gdi32.dll", "CreateDIBSection", CountedCreateDIBSection, &gCreateDIBSection);
    return all;
}

}  // namespace

int gdiObjects() { return Counting() ? static_cast<int>(gSystemObjects.size()) : -2; }

long xResources() { return -1; }

long globalBlocks() {
    if (!Counting()) return -2;
    // A block recorded is alive until the system no longer knows its handle.
    for (auto i = gGlobalBlocks.begin(); i != gGlobalBlocks.end();)
        i = GlobalFlags(static_cast<HGLOBAL>(*i)) == GMEM_INVALID_HANDLE ? gGlobalBlocks.erase(i) : std::next(i);
    return static_cast<long>(gGlobalBlocks.size());
}

COLORREF gDesktopBefore = CLR_INVALID;

void restoreDesktop() {
    INT element = COLOR_DESKTOP;
    if (gDesktopBefore != CLR_INVALID) SetSysColors(1, &element, &gDesktopBefore);
    gDesktopBefore = CLR_INVALID;
}

bool paintDesktopHere(uint32_t color, int32_t width, int32_t height, std::vector<uint32_t>* pixels) {
    INT element = COLOR_DESKTOP;
    if (gDesktopBefore == CLR_INVALID) gDesktopBefore = GetSysColor(COLOR_DESKTOP);
    const COLORREF desktop = RGB(color >> 16 & 255, color >> 8 & 255, color & 255);
    char none[] = "";
    if (!SetSysColors(1, &element, &desktop) || !SystemParametersInfoA(SPI_SETDESKWALLPAPER, 0, none, 0) ||
        !SystemParametersInfoA(SPI_SETDESKPATTERN, 0, none, 0))
        return false;
    uint32_t* bits = nullptr;
    void* dc = os::newDrawingContext(width, height, &bits);
    if (!dc) return false;
    const bool painted = PaintDesktop(static_cast<HDC>(dc)) != 0;
    GdiFlush();
    pixels->assign(bits, bits + static_cast<std::size_t>(width) * height);
    for (uint32_t& p : *pixels) p &= 0xFFFFFF;
    os::deleteDrawingContext(dc);
    return painted;
}

bool fillThroughDeviceContext(void* deviceContext, int32_t left, int32_t top, int32_t width, int32_t height,
                              uint32_t color) {
    HBRUSH brush = CreateSolidBrush(RGB(color >> 16 & 255, color >> 8 & 255, color & 255));
    if (!brush) return false;
    const RECT rect{left, top, left + width, top + height};
    const bool filled = FillRect(static_cast<HDC>(deviceContext), &rect, brush) != 0;
    DeleteObject(brush);
    return filled;
}

int64_t systemPalette(std::vector<uint32_t>* entries) {
    entries->clear();
    HDC dc = GetDC(nullptr);
    if (!dc) return -1;
    // One plane of 8 bits gives 256 colours and 24 bits give 16777216, while 32 bits wrap to 0 and
    // give 1.
    const int bits = (GetDeviceCaps(dc, PLANES) * GetDeviceCaps(dc, BITSPIXEL)) % 32;
    const int64_t colours = int64_t{1} << bits;
    // Zeroed first, so entries the system does not fill in come out as 0.
    PALETTEENTRY read[256] = {};
    const UINT wanted = colours < 256 ? static_cast<UINT>(colours) : 256u;
    GetSystemPaletteEntries(dc, 0, wanted, read);
    ReleaseDC(nullptr, dc);
    for (UINT i = 0; i < wanted; ++i)
        entries->push_back(uint32_t{read[i].peRed} << 16 | uint32_t{read[i].peGreen} << 8 | read[i].peBlue);
    return colours;
}

// Windows has no X errors.
bool installCountingErrorHandler() { return false; }
void removeCountingErrorHandler() {}
int countedErrors() { return 0; }
bool countingErrorHandlerInstalled() { return false; }

bool hideDisplay() { return false; }
void restoreDisplay() {}

}  // namespace testscreen
