// The screen helpers of the tests on Windows: a topmost popup window filled with
// one colour, device bitmaps read back with GetDIBits, GDI objects counted.
#include <windows.h>

#include <vector>

#include "platform/os.h"
#include "platform/test_screen.h"

namespace testscreen {
namespace {

std::vector<HWND> gWindows;

// Lets the window system catch up with what was shown or painted.
void Settle() {
    for (int round = 0; round < 10; ++round) {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
        GdiFlush();
        Sleep(30);
    }
}

// Paints the whole client area with the window's colour whenever asked.
LRESULT CALLBACK SolidWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_ERASEBKGND) return 1;
    if (message == WM_PAINT) {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        RECT all;
        GetClientRect(window, &all);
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
    static bool registered = false;
    if (!registered) {
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = SolidWindowProc;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = "QvxSolidTestWindow";
        registered = RegisterClassA(&windowClass) != 0;
        if (!registered) return false;
    }
    HWND window = CreateWindowExA(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, "QvxSolidTestWindow", "", WS_POPUP, left, top, width,
                              height, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    if (!window) return false;
    gWindows.push_back(window);
    // COLORREF is 0x00BBGGRR.
    const COLORREF colorRef = RGB(color >> 16 & 255, color >> 8 & 255, color & 255);
    SetWindowLongPtrA(window, GWLP_USERDATA, static_cast<LONG_PTR>(colorRef));
    ShowWindow(window, SW_SHOWNOACTIVATE);
    SetWindowPos(window, HWND_TOPMOST, left, top, width, height, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    UpdateWindow(window);
    Settle();
    return true;
}

void hideSolid() {
    if (gWindows.empty()) return;
    for (HWND window : gWindows) DestroyWindow(window);
    gWindows.clear();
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
    info.bmiHeader.biBitCount = 32;
    pixels->assign(static_cast<std::size_t>(bm.bmWidth) * bm.bmHeight, 0);
    HDC dc = GetDC(nullptr);
    const int rows = GetDIBits(dc, static_cast<HBITMAP>(bitmap), 0, static_cast<UINT>(bm.bmHeight), pixels->data(),
                               &info, DIB_RGB_COLORS);
    ReleaseDC(nullptr, dc);
    for (uint32_t& p : *pixels) p &= 0xFFFFFF;
    *width = bm.bmWidth;
    *height = bm.bmHeight;
    return rows == bm.bmHeight;
}

int gdiObjects() { return static_cast<int>(os::liveSystemObjects()); }

bool hideDisplay() { return false; }
void restoreDisplay() {}

}  // namespace testscreen
