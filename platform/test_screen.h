// What the tests need of the screen beyond what the plugin uses: something of a
// known colour at a known place, device bitmaps read back, system objects
// counted, and the display taken away. Built into the test program only.
#pragma once

#include <cstdint>
#include <vector>

namespace testscreen {

// Whether there is a screen to capture now.
bool available();
// Puts a rectangle of a solid 0x00RRGGBB colour on the screen at (left, top) and
// keeps it there until hideSolid, over what was shown before: a topmost window
// on Windows, the root window's own pixels under X. False when it cannot.
bool showSolid(int32_t left, int32_t top, int32_t width, int32_t height, uint32_t color);
void hideSolid();
// The colour the screen shows where the 0x00RRGGBB colour is painted, as the
// system itself reports it, apart from the plugin: under X, the default colour
// map's entry for the pixel that XAllocColor gives (XQueryColors); on Windows,
// what GetPixel reads back after SetPixel in a bitmap compatible with the screen.
// The colour itself on 24-bit screens; 0xFFFFFFFF when it cannot be asked.
uint32_t shownColor(uint32_t color);

// A device bitmap's pixels as 0x00RRGGBB, rows from the top; false when the handle
// is no bitmap or cannot be read.
bool deviceBitmapPixels(void* bitmap, int32_t* width, int32_t* height, std::vector<uint32_t>* pixels);
// Deletes a device bitmap that the plugin handed out.
void deleteDeviceBitmap(void* bitmap);
// Whether the handle is a live device bitmap.
bool isDeviceBitmap(void* handle);
// The device contexts and GDI objects that the test program's code holds, counted
// through its own imports of GDI and USER (the plugin code linked into it made them;
// its platform layer's own count is not asked), or -1 where there are none (no
// Windows); -2 when the imports could not be reached.
int gdiObjects();
// The global-memory blocks the test program's code has allocated and the system
// still knows (their handles recorded as GlobalAlloc and GlobalReAlloc give them,
// each asked of GlobalFlags), or -1 where global memory is the C library's heap
// (see os::heapBytesInUse); -2 when the imports could not be reached.
long globalBlocks();
// What the X server holds for this process's clients, read from the server itself
// through its resource extension (libXRes): one for each client connected and one for
// each of their resources (windows, pixmaps, graphics contexts, colour maps...). -1
// without X, a display, the extension or the clients' process ids.
long xResources();

// The desktop's background set to a solid colour through the system's own calls
// (no wallpaper, no pattern, the desktop's system colour), and what the system's
// PaintDesktop then paints into a width x height device context of the test's own,
// as 0x00RRGGBB rows from the top; false where there is no desktop (no Windows).
// restoreDesktop puts the colour back (the wallpaper and pattern stay off, as
// the test's screens have none).
bool paintDesktopHere(uint32_t color, int32_t width, int32_t height, std::vector<uint32_t>* pixels);
void restoreDesktop();
// Fills a rectangle of a device context with a solid colour through GDI; false
// where there are no device contexts.
bool fillThroughDeviceContext(void* deviceContext, int32_t left, int32_t top, int32_t width, int32_t height,
                              uint32_t color);

// The screen's system palette read here, apart from the plugin: the colour count
// (2 to the power of planes x bits per pixel, mod 32) and its first entries, up to
// 256, as 0x00RRGGBB (none on a screen without a colour map, where Windows gives
// zeros); -1 without a screen.
int64_t systemPalette(std::vector<uint32_t>* entries);

// The test program's own handler of X errors, which counts what reaches it,
// installed until removeCountingErrorHandler: the plugin's captures must neither
// call it nor leave another in its place. False where there is no X.
bool installCountingErrorHandler();
void removeCountingErrorHandler();
int countedErrors();
bool countingErrorHandlerInstalled();

// Takes the display away (DISPLAY unset under X) until restoreDisplay; false where
// a display cannot be taken away.
bool hideDisplay();
void restoreDisplay();

}  // namespace testscreen
