// The screen helpers of the tests on Windows: a topmost popup window filled with
// one colour, device bitmaps read back with GetDIBits, GDI objects counted.
#include <windows.h>

#include <cstdio>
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

// Waits until the screen shows the colour at the rectangle's corners and centre:
// on a slow or busy machine a new window is mapped and painted well after it is
// shown. Gives up after a bound and says what the screen showed instead.
bool WaitUntilShown(HWND window, int32_t left, int32_t top, int32_t width, int32_t height, uint32_t color) {
    int32_t screenWidth = 0, screenHeight = 0;
    os::screenSize(&screenWidth, &screenHeight);
    // The last column and row inside the rectangle: left 10 and width 5 give right 14.
    const int32_t right = left + width - 1, bottom = top + height - 1;
    const int32_t points[][2] = {{left, top}, {right, top}, {left, bottom}, {right, bottom},
                                 {left + width / 2, top + height / 2}};
    const DWORD start = GetTickCount(), bound = 60000;
    for (;;) {
        int32_t wrongX = 0, wrongY = 0;
        uint32_t wrong = 0;
        bool all = true;
        for (const auto& p : points) {
            // Points off the screen cannot be read back, so a rectangle that hangs over an edge is
            // judged by its visible points.
            if (p[0] < 0 || p[1] < 0 || p[0] >= screenWidth || p[1] >= screenHeight) continue;
            const uint32_t seen = ScreenColorAt(p[0], p[1]);
            if (seen != color) {
                all = false;
                wrongX = p[0], wrongY = p[1], wrong = seen;
                break;
            }
        }
        if (all) return true;
        // The unsigned difference stays right when the tick count wraps round to 0 during the
        // wait.
        if (GetTickCount() - start > bound) {
            std::fprintf(stderr, "showSolid: after %lu ms the screen shows %06lX at (%ld, %ld), not %06lX\n",
                         static_cast<unsigned long>(bound), static_cast<unsigned long>(wrong),
                         static_cast<long>(wrongX), static_cast<long>(wrongY), static_cast<unsigned long>(color));
            return false;
        }
        // Asks for another paint, which the Pump below dispatches; this thread owns the window, so
        // without pumping its queued paint messages would go unhandled.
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

// The count kept by the os layer for its own objects, so the handles opened in these helpers do
// not enter into it.
int gdiObjects() { return static_cast<int>(os::liveSystemObjects()); }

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
