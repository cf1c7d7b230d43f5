#include "sources/screen_capture.h"

#include "platform/os.h"
#include "plugin/host_services.h"

namespace {

// The block becomes the host's, whether or not it makes a picture of it.
HostPicture CaptureRect(os::ScreenRect rect) {
    void* block = os::screenRectToDib(rect);
    return block ? host::buildPictureFromDIB(block) : nullptr;
}

// left + width in the wrapping 32-bit arithmetic of the host's integers.
int32_t Add32(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

}  // namespace

HostPicture ScreenshotQVX() {
    int32_t width, height;
    if (!os::screenSize(&width, &height)) return nullptr;
    return CaptureRect({0, 0, width, height});
}

HostPicture ScreenshotRectQVX(int32_t left, int32_t top, int32_t width, int32_t height) {
    return CaptureRect({left, top, Add32(left, width), Add32(top, height)});
}

HostPicture ScreenshotDisplayQVX(int32_t index) { return index == 0 ? ScreenshotQVX() : nullptr; }

bool GetScreenshotEnabledQVX() { return true; }

void SetScreenshotEnabledQVX(uint32_t) {}

void PaintDesktopQVX(HostGraphics graphics) { os::paintDesktop(host::graphicsDC(graphics)); }
