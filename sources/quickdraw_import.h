// The two QuickTime operations the QuickDraw import needs, served without
// QuickTime by the plugin's own picture decoder: bytes to a handle of ours, and
// that handle to a packed bitmap. The handle is the caller's to dispose of.
#pragma once

#include <cstdint>

// What the first operation answers for bytes that are not a complete picture.
constexpr int32_t kNotAPictureStatus = -50;

// Checks the picture in bytes[0, count) and keeps a copy of it in a new handle:
// status 0 and *handle set, or kNotAPictureStatus and *handle null.
int32_t QuickDrawHandleFromBytes(const uint8_t* bytes, void** handle, int32_t count);
// A new global-memory block holding the picture drawn as a 32-bit bottom-up
// packed bitmap (BI_RGB), or null when it cannot be allocated or drawn.
void* QuickDrawBitmapFromHandle(void* handle);
void DisposeQuickDrawHandle(void* handle);
// Handles made and not yet disposed of, by this copy of the plugin's code.
long LiveQuickDrawHandles();
