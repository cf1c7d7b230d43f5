// A stand-in for QuickTime for Windows, built for the QuickDraw import's tests: a
// library exporting the three names the plugin resolves, whose dispatcher answers
// the two selectors the plugin uses. It reads a small part of QuickDraw's version 2
// picture format (frame, foreground colour, filled rectangles) and renders it into
// a 32-bit packed bitmap in global memory, which the caller passes on to the host.
//
// Answers, so that tests can reach each of the plugin's failure paths:
// - fewer than 10 bytes (no frame): status -50, no handle;
// - an empty frame: status 0 but no handle;
// - an opcode it does not know: a handle, but no bitmap from it;
// - a null handle, which a careful caller never passes on: a white 1 x 1 bitmap,
//   so that a test sees a caller that does.
// A test can also script the answers (StandInScript) and count the calls of each
// selector (StandInCalls), through the library's own exports.
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <list>
#include <vector>

#include "platform/os.h"

namespace {

constexpr uint32_t kHandleFromBytes = 0x15005D;
constexpr uint32_t kBitmapFromHandle = 0x17000F;
constexpr int32_t kParamErr = -50;
constexpr int32_t kUnknownSelector = -2;
constexpr int32_t kMaxSide = 4096;

// Handles stay valid while the library is loaded, as the caller never disposes
// them; the same bytes again are given the handle they had, so that a caller
// importing a few pictures over and over keeps a few.
std::list<std::vector<uint8_t>> gHandles;

// The test's script: when on, the first selector makes its handle as ever but then
// answers `status` and hands over the handle only if `giveHandle`; the second gives
// its bitmap only if `giveBitmap`.
struct Script {
    bool on = false;
    int32_t status = 0;
    bool giveHandle = true;
    bool giveBitmap = true;
} gScript;
int32_t gCalls[2] = {0, 0};

int32_t Word(const std::vector<uint8_t>& bytes, std::size_t at) {
    return static_cast<int16_t>(bytes[at] << 8 | bytes[at + 1]);
}

struct Rect {
    int32_t top, left, bottom, right;
};

bool ReadRect(const std::vector<uint8_t>& bytes, std::size_t at, Rect& rect) {
    if (at + 8 > bytes.size()) return false;
    rect = {Word(bytes, at), Word(bytes, at + 2), Word(bytes, at + 4), Word(bytes, at + 6)};
    return true;
}

bool FrameIsEmpty(const Rect& frame) { return frame.bottom <= frame.top || frame.right <= frame.left; }

[[maybe_unused]] int32_t HandleFromBytes(const uint8_t* bytes, void** handle, int32_t count) {
    if (!handle) return kParamErr;
    *handle = nullptr;
    if (!bytes || count < 10) return kParamErr;
    std::vector<uint8_t> copy(bytes, bytes + count);
    Rect frame{};
    ReadRect(copy, 2, frame);
    if (FrameIsEmpty(frame)) return 0;
    for (std::vector<uint8_t>& kept : gHandles)
        if (kept == copy) {
            *handle = &kept;
            return 0;
        }
    gHandles.push_back(std::move(copy));
    *handle = &gHandles.back();
    return 0;
}

// Renders the opcodes after the frame over white; false at the first opcode it
// does not know, or one that runs past the data.
bool Render(const std::vector<uint8_t>& bytes, const Rect& frame, std::vector<uint32_t>& pixels) {
    const int32_t width = frame.right - frame.left, height = frame.bottom - frame.top;
    pixels.assign(static_cast<std::size_t>(width) * height, 0x00FFFFFF);
    uint32_t colour = 0;
    std::size_t at = 10;
    while (at + 2 <= bytes.size()) {
        const int32_t opcode = Word(bytes, at) & 0xFFFF;
        at += 2;
        switch (opcode) {
        case 0x0000: case 0x001E: break;  // NOP, DefHilite
        case 0x0011:                       // VersionOp, then 0x02FF
            if (at + 2 > bytes.size() || Word(bytes, at) != 0x02FF) return false;
            at += 2;
            break;
        case 0x0C00: at += 24; break;  // HeaderOp
        case 0x0001:                   // Clip: a region whose first word is its size
            if (at + 2 > bytes.size() || Word(bytes, at) < 2) return false;
            at += static_cast<std::size_t>(Word(bytes, at));
            break;
        case 0x001A:  // RGBFgCol: three 16-bit channels
            if (at + 6 > bytes.size()) return false;
            colour = static_cast<uint32_t>(bytes[at]) << 16 | static_cast<uint32_t>(bytes[at + 2]) << 8 | bytes[at + 4];
            at += 6;
            break;
        case 0x0031: {  // paintRect
            Rect r;
            if (!ReadRect(bytes, at, r)) return false;
            at += 8;
            for (int32_t y = r.top > frame.top ? r.top : frame.top; y < r.bottom && y < frame.bottom; ++y)
                for (int32_t x = r.left > frame.left ? r.left : frame.left; x < r.right && x < frame.right; ++x)
                    pixels[static_cast<std::size_t>(y - frame.top) * width + (x - frame.left)] = colour;
            break;
        }
        case 0x00FF: return true;  // OpEndPic
        default: return false;
        }
        if (at > bytes.size()) return false;
    }
    return false;
}

const std::vector<uint8_t> kWhiteDot = {0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0xFF};

[[maybe_unused]] int32_t BitmapFromHandle(void* handle) {
    const auto& bytes = handle ? *static_cast<const std::vector<uint8_t>*>(handle) : kWhiteDot;
    Rect frame{};
    ReadRect(bytes, 2, frame);
    const int32_t width = frame.right - frame.left, height = frame.bottom - frame.top;
    if (width > kMaxSide || height > kMaxSide) return 0;
    std::vector<uint32_t> pixels;
    if (!Render(bytes, frame, pixels)) return 0;

    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    void* block = os::globalAlloc(40 + rowBytes * height);
    auto* out = static_cast<uint8_t*>(os::globalLock(block));
    if (!out) {
        if (block) os::globalFree(block);
        return 0;
    }
    const uint32_t header[10] = {40, static_cast<uint32_t>(width), static_cast<uint32_t>(height), 1u | 32u << 16, 0,
                                 static_cast<uint32_t>(rowBytes * height), 0, 0, 0, 0};
    std::memcpy(out, header, sizeof header);
    for (int32_t y = 0; y < height; ++y)  // bottom-up
        std::memcpy(out + 40 + rowBytes * (height - 1 - y), &pixels[static_cast<std::size_t>(y) * width], rowBytes);
    os::globalUnlock(block);
    return static_cast<int32_t>(reinterpret_cast<uintptr_t>(block));
}

}  // namespace

extern "C" {

// Resolved by the plugin, never called.
#ifndef QVX_STANDIN_WITHOUT_STORAGE
int32_t _CallComponentFunctionWithStorage(void*, void*) { return kUnknownSelector; }
#endif
#ifndef QVX_STANDIN_WITHOUT_COMPONENT
int32_t _CallComponent(void*, void*) { return kUnknownSelector; }
#endif

// Scripts the answers as above; on = 0 turns the script off. Clears the counts.
void StandInScript(int32_t on, int32_t status, int32_t giveHandle, int32_t giveBitmap) {
    gScript = Script{on != 0, status, giveHandle != 0, giveBitmap != 0};
    gCalls[0] = gCalls[1] = 0;
}

// Calls of the first (0) or second (1) selector since the last StandInScript.
int32_t StandInCalls(int32_t selector) { return selector == 0 || selector == 1 ? gCalls[selector] : -1; }

#ifndef QVX_STANDIN_WITHOUT_DISPATCHER
int32_t theQuickTimeDispatcher(uint32_t selector, ...) {
    va_list args;
    va_start(args, selector);
    int32_t result = kUnknownSelector;
    if (selector == kHandleFromBytes) {
        ++gCalls[0];
        const auto* bytes = va_arg(args, const uint8_t*);
        void** handle = va_arg(args, void**);
        result = HandleFromBytes(bytes, handle, va_arg(args, int32_t));
        if (gScript.on) {
            result = gScript.status;
            if (!gScript.giveHandle && handle) *handle = nullptr;
        }
    } else if (selector == kBitmapFromHandle) {
        ++gCalls[1];
        void* handle = va_arg(args, void*);
        result = gScript.on && !gScript.giveBitmap ? 0 : BitmapFromHandle(handle);
    }
    va_end(args);
    return result;
}
#endif
}
