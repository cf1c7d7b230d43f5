// The operating-system services that the plugin and the substitute host need.
// platform/win32 makes the real Windows calls; platform/posix is our own small
// substitute in which a global-memory handle is the address of its block.
#pragma once

#include <cstddef>
#include <cstdint>

namespace os {

// Global memory. A block is zero-filled when allocated; lock returns its address
// (null for a handle that cannot be locked); each lock is paired with an unlock.
void* globalAlloc(std::size_t bytes);
void* globalLock(void* handle);
void globalUnlock(void* handle);
void globalFree(void* handle);
std::size_t globalSize(void* handle);
// Locks currently held on a block, or -1 where the platform keeps no count.
int globalLockCount(void* handle);

// The screen. Windows makes the GDI and USER calls; elsewhere the X11 display
// named by DISPLAY stands in, and with no display every operation fails.

// A rectangle of screen pixels: left, top, right, bottom.
struct ScreenRect {
    int32_t left, top, right, bottom;
};

// The size of the primary screen; false when there is no screen.
bool screenSize(int32_t* width, int32_t* height);
// The pixels of a rectangle of the screen, clamped to the screen, as a packed
// bitmap in a new global-memory block (1, 4 or 8 bits with the system palette
// as colour table, or 24 bits for deeper screens). Null for an empty rectangle,
// with no screen, or when a step fails; nothing is left allocated then.
void* screenRectToDib(ScreenRect rect);
// A device bitmap compatible with the screen made from a packed bitmap, which is
// left unchanged; null when the block is short of what its header describes or a
// step fails. The caller deletes it with deleteDeviceBitmap. Without Windows
// there are no device bitmaps and the result is always null.
void* deviceBitmapFromDib(void* packedBitmap);
void deleteDeviceBitmap(void* bitmap);
// Device contexts and GDI objects that the screen operations have made and not yet
// released, device bitmaps handed out included (0 without Windows): what tests
// compare before and after, since Wine keeps no count of a process's GDI objects.
long liveSystemObjects();
// Makes the Nth from now of the system calls that can fail, and that tests make
// fail in turn, fail; that call alone, and 0 for none. They are globalAlloc, and
// on Windows the screen operations' allocations, reading a bitmap's size or its
// bits, the screen's device context and the device bitmap of deviceBitmapFromDib.
// For tests. Each copy of this layer counts for itself: the plugin library has
// its own, out of reach, and tests fail the plugin code linked into their program.
void failSystemCallAt(int n);

// One entry of the screen's system palette.
struct PaletteEntry {
    uint8_t red, green, blue, flags;
};
// Reads the system palette: returns the screen colour count n (2 to the power of
// planes x bits per pixel, mod 32) and fills the first min(n, maxEntries) entries
// (entries the system does not give stay zero); -1 when the screen's device
// context or the memory cannot be had.
int64_t systemPalette(PaletteEntry* entries, int maxEntries);

// Keeps a connection to the screen open for the rest of the process, as a host
// with windows of its own holds one. Under X a server left without clients, such
// as Xvfb, resets and drops connections made meanwhile, so that a capture right
// after another could fail. Nothing to do on Windows. For the substitute host.
void holdScreenConnection();

// Paints the desktop background into a device context. Without Windows there is
// no device context to paint into and nothing is done.
void paintDesktop(void* deviceContext);

// A memory device context with a 32-bit top-down DIB section of width x height
// (at least 1 x 1) selected into it, as a host's graphics object for a picture
// has one; *pixels is set to its pixels, 0x00RRGGBB, rows from the top. Null
// without Windows, or when it cannot be made. For the substitute host.
void* newDrawingContext(int32_t width, int32_t height, uint32_t** pixels);
// Waits for what was drawn into such contexts to reach their pixels.
void finishDrawing();
// Deletes the context and its bitmap.
void deleteDrawingContext(void* deviceContext);

// Shared libraries.
void* loadLibrary(const char* path);
void* findSymbol(void* library, const char* name);
void freeLibrary(void* library);

// Places where a library may be looked for. Each path hook writes a
// zero-terminated path into buffer and returns its length; it returns 0, and the
// buffer means nothing, when there is no such path or it does not fit in size
// characters with its terminator.
// The full path of a module of that file name already loaded in the process.
std::size_t loadedModulePath(const char* name, char* buffer, std::size_t size);
// The full path of the process's executable.
std::size_t executablePath(char* buffer, std::size_t size);
// The operating system's own library folder.
std::size_t systemDirectory(char* buffer, std::size_t size);

// The registry, read only. A key opened successfully is closed once.
enum class RegistryHive { LocalMachine, CurrentUser };
void* openRegistryKey(RegistryHive hive, const char* path);
// A string value, zero-terminated within size bytes; false when it is missing,
// not a string, or too long.
bool readRegistryString(void* key, const char* value, char* buffer, std::size_t size);
void closeRegistryKey(void* key);

// The memory the process holds now, in bytes: its resident set, or on Windows its
// private bytes; 0 when the system does not tell.
std::size_t processMemoryBytes();
// The bytes of the blocks allocated from the process's heaps and not yet freed (the
// C library's heap, or on Windows every heap of the process, global memory's
// included): exact where the resident set moves in pages and as the allocator
// keeps freed memory. 0 when the system does not tell.
std::size_t heapBytesInUse();

}  // namespace os
