// Screen capture and device bitmaps through GDI and USER. Every device context,
// bitmap, palette and global block made here is released on every path, except
// the packed bitmap or device bitmap that is the result.
#include <windows.h>

#include <cstring>

#include "platform/os.h"
#include "platform/system_call_faults.h"
#include "interface/packed_bitmap.h"

namespace os {
namespace {

// A system palette larger than this is of no use to a bitmap of at most 8 bits,
// so no more entries are asked for (a 24-bit screen would otherwise ask for a
// block of 64 MB).
constexpr uint32_t kMaxPaletteEntries = 256;

// Device contexts and GDI objects made here and not yet given back, counted as
// they are made and released, so that tests can show nothing stays behind even
// where the system keeps no count of its own (Wine).
long gLiveObjects = 0;
template <typename Handle>
Handle Made(Handle handle) {
    if (handle) ++gLiveObjects;
    return handle;
}
template <typename Result>
Result Released(Result done) {
    if (done) --gLiveObjects;
    return done;
}

int ScreenColorCount(HDC dc) { return static_cast<int>(dib::ScreenColorCount(GetDeviceCaps(dc, PLANES), GetDeviceCaps(dc, BITSPIXEL))); }

uint32_t PaletteEntriesFor(HDC dc) {
    uint32_t n = static_cast<uint32_t>(ScreenColorCount(dc));
    return n < kMaxPaletteEntries ? n : kMaxPaletteEntries;
}

HBITMAP ScreenRectToBitmap(const RECT& rect) {
    if (IsRectEmpty(&rect)) return nullptr;
    HDC screen = Made(CreateDCA("DISPLAY", nullptr, nullptr, nullptr));
    HDC memory = Made(CreateCompatibleDC(screen));
    LONG left = rect.left, top = rect.top, right = rect.right, bottom = rect.bottom;
    const int w = GetDeviceCaps(screen, HORZRES), h = GetDeviceCaps(screen, VERTRES);
    if (left < 0) left = 0;
    if (top < 0) top = 0;
    if (right > w) right = w;
    if (bottom > h) bottom = h;
    const int width = right - left, height = bottom - top;
    // A rectangle wholly off the screen clamps to a negative size: nothing to capture.
    HBITMAP bitmap = width > 0 && height > 0 ? Made(CreateCompatibleBitmap(screen, width, height)) : nullptr;
    if (bitmap) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        BitBlt(memory, 0, 0, width, height, screen, left, top, SRCCOPY);
        bitmap = static_cast<HBITMAP>(SelectObject(memory, old));
    }
    Released(DeleteDC(screen));
    Released(DeleteDC(memory));
    return bitmap;
}

HPALETTE ScreenSystemPalette() {
    HDC dc = Made(GetDC(nullptr));
    if (!dc) return nullptr;
    const uint32_t n = PaletteEntriesFor(dc);
    HGLOBAL block = InjectedFailure() ? nullptr : GlobalAlloc(GHND, n * 4 + 8);
    if (!block) {
        Released(ReleaseDC(nullptr, dc));
        return nullptr;
    }
    auto* logical = static_cast<LOGPALETTE*>(GlobalLock(block));
    if (!logical) {
        GlobalFree(block);
        Released(ReleaseDC(nullptr, dc));
        return nullptr;
    }
    logical->palVersion = 0x300;
    logical->palNumEntries = static_cast<WORD>(n);
    GetSystemPaletteEntries(dc, 0, n, logical->palPalEntry);
    HPALETTE palette = Made(CreatePalette(logical));
    GlobalUnlock(block);
    GlobalFree(block);
    Released(ReleaseDC(nullptr, dc));
    return palette;
}

HGLOBAL DibFromDeviceBitmap(HBITMAP bitmap, HPALETTE palette) {
    BITMAP bm;
    if (!bitmap || InjectedFailure() || !GetObjectA(bitmap, sizeof bm, &bm)) return nullptr;
    if (!palette) palette = static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE));
    const WORD depth = dib::DepthForDevice(bm.bmPlanes, bm.bmBitsPixel);

    BITMAPINFOHEADER header;
    dib::WriteInfoHeader(reinterpret_cast<uint8_t*>(&header), bm.bmWidth, bm.bmHeight, depth);
    const DWORD length = header.biSize + dib::ColorTableBytes(reinterpret_cast<const uint8_t*>(&header));

    HDC dc = Made(GetDC(nullptr));
    HPALETTE oldPalette = SelectPalette(dc, palette, FALSE);
    RealizePalette(dc);

    HGLOBAL result = nullptr;
    if (HGLOBAL block = InjectedFailure() ? nullptr : GlobalAlloc(GHND, length)) {
        auto* info = static_cast<BITMAPINFOHEADER*>(GlobalLock(block));
        if (info) {
            *info = header;
            // Lets Windows complete the header; its result is not needed.
            GetDIBits(dc, bitmap, 0, static_cast<UINT>(header.biHeight), nullptr, reinterpret_cast<BITMAPINFO*>(info),
                      DIB_RGB_COLORS);
            header = *info;
            GlobalUnlock(block);
        }
        if (header.biSizeImage == 0) header.biSizeImage = dib::ImageBytes(depth, bm.bmWidth, bm.bmHeight);

        const uint8_t* h = reinterpret_cast<const uint8_t*>(&header);
        const DWORD tableBytes = dib::ColorTableBytes(h);
        HGLOBAL grown = !info || InjectedFailure()
                            ? nullptr
                            : GlobalReAlloc(block, header.biSize + tableBytes + header.biSizeImage, GMEM_MOVEABLE);
        if (grown) {
            block = grown;
            auto* bytes = static_cast<uint8_t*>(GlobalLock(block));
            if (bytes && !InjectedFailure() &&
                GetDIBits(dc, bitmap, 0, static_cast<UINT>(header.biHeight), bytes + header.biSize + tableBytes,
                          reinterpret_cast<BITMAPINFO*>(bytes), DIB_RGB_COLORS)) {
                std::memcpy(&header, bytes, sizeof header);
                result = block;
            }
            if (bytes) GlobalUnlock(block);
        }
        // Nothing came of it: the block is ours to free.
        if (!result) GlobalFree(block);
    }

    SelectPalette(dc, oldPalette, TRUE);
    RealizePalette(dc);
    Released(ReleaseDC(nullptr, dc));
    return result;
}

HBITMAP DeviceBitmapFromDib(HGLOBAL block, HPALETTE palette) {
    if (!block) return nullptr;
    auto* header = static_cast<const uint8_t*>(GlobalLock(block));
    if (!header) return nullptr;
    // A header that describes more than the block holds is refused before any of
    // it is handed to Windows, which would read past the block.
    if (!dib::HoldsWholeBitmap(header, GlobalSize(block))) {
        GlobalUnlock(block);
        return nullptr;
    }
    const uint8_t* bits = header + dib::PixelOffset(header);
    HDC dc = InjectedFailure() ? nullptr : Made(GetDC(nullptr));
    if (!dc) {
        GlobalUnlock(block);
        return nullptr;
    }
    HPALETTE old = nullptr;
    if (palette) old = SelectPalette(dc, palette, FALSE);
    RealizePalette(dc);
    HBITMAP bitmap = InjectedFailure() ? nullptr
                                       : Made(CreateDIBitmap(dc, reinterpret_cast<const BITMAPINFOHEADER*>(header), CBM_INIT,
                                                             bits, reinterpret_cast<const BITMAPINFO*>(header),
                                                             DIB_RGB_COLORS));
    if (palette) SelectPalette(dc, old, FALSE);
    Released(ReleaseDC(nullptr, dc));
    GlobalUnlock(block);
    return bitmap;
}

}  // namespace

bool screenSize(int32_t* width, int32_t* height) {
    HDC screen = Made(CreateDCA("DISPLAY", nullptr, nullptr, nullptr));
    if (!screen) return false;
    *width = GetDeviceCaps(screen, HORZRES);
    *height = GetDeviceCaps(screen, VERTRES);
    Released(DeleteDC(screen));
    return true;
}

void* screenRectToDib(ScreenRect rect) {
    const RECT r{rect.left, rect.top, rect.right, rect.bottom};
    HBITMAP bitmap = ScreenRectToBitmap(r);
    if (!bitmap) return nullptr;
    HPALETTE palette = ScreenSystemPalette();
    HGLOBAL block = DibFromDeviceBitmap(bitmap, palette);
    if (palette) Released(DeleteObject(palette));
    Released(DeleteObject(bitmap));
    return block;
}

void* deviceBitmapFromDib(void* packedBitmap) {
    return DeviceBitmapFromDib(static_cast<HGLOBAL>(packedBitmap), nullptr);
}

void deleteDeviceBitmap(void* bitmap) {
    if (bitmap) Released(DeleteObject(static_cast<HBITMAP>(bitmap)));
}

int64_t systemPalette(PaletteEntry* entries, int maxEntries) {
    HDC dc = Made(GetDC(nullptr));
    if (!dc) return -1;
    const uint32_t n = static_cast<uint32_t>(ScreenColorCount(dc));
    const uint32_t wanted = n < static_cast<uint32_t>(maxEntries) ? n : static_cast<uint32_t>(maxEntries);
    HGLOBAL block = InjectedFailure() ? nullptr : GlobalAlloc(GHND, wanted * sizeof(PALETTEENTRY) + 4);
    auto* read = block ? static_cast<PALETTEENTRY*>(GlobalLock(block)) : nullptr;
    if (!read) {
        if (block) GlobalFree(block);
        Released(ReleaseDC(nullptr, dc));
        return -1;
    }
    GetSystemPaletteEntries(dc, 0, wanted, read);
    for (uint32_t i = 0; i < wanted; ++i)
        entries[i] = PaletteEntry{read[i].peRed, read[i].peGreen, read[i].peBlue, read[i].peFlags};
    GlobalUnlock(block);
    GlobalFree(block);
    Released(ReleaseDC(nullptr, dc));
    return n;
}

long liveSystemObjects() { return gLiveObjects; }

void holdScreenConnection() {}

void paintDesktop(void* deviceContext) { PaintDesktop(static_cast<HDC>(deviceContext)); }

void* newDrawingContext(int32_t width, int32_t height, uint32_t** pixels) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width > 0 ? width : 1;
    info.bmiHeader.biHeight = -(height > 0 ? height : 1);  // rows from the top
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc) return nullptr;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap || !SelectObject(dc, bitmap)) {
        if (bitmap) DeleteObject(bitmap);
        DeleteDC(dc);
        return nullptr;
    }
    *pixels = static_cast<uint32_t*>(bits);
    return dc;
}

void finishDrawing() { GdiFlush(); }

void deleteDrawingContext(void* deviceContext) {
    HDC dc = static_cast<HDC>(deviceContext);
    HGDIOBJ bitmap = GetCurrentObject(dc, OBJ_BITMAP);
    DeleteDC(dc);  // which lets go of its bitmap
    DeleteObject(bitmap);
}

}  // namespace os
