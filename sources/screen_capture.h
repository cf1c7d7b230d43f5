// Global methods that capture the screen into new pictures, and the graphics
// method that paints the desktop.
#pragma once

#include <cstdint>

#include "interface/records.h"

// The whole primary screen; null when there is no screen or a step fails.
HostPicture ScreenshotQVX();
// The rectangle (left, top, left + width, top + height) cut to the screen; null
// when it is empty before or after the cut.
HostPicture ScreenshotRectQVX(int32_t left, int32_t top, int32_t width, int32_t height);
// Display 0 is the primary screen; there is no other.
HostPicture ScreenshotDisplayQVX(int32_t index);
// Capture is always enabled, and cannot be switched off.
bool GetScreenshotEnabledQVX();
void SetScreenshotEnabledQVX(uint32_t enabled);
// Paints the desktop pattern or wallpaper into the graphics object's device context.
void PaintDesktopQVX(HostGraphics graphics);
