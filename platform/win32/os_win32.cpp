#include "platform/os.h"

#include <windows.h>

namespace os {

void* globalAlloc(std::size_t bytes) { return GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes); }
void* globalLock(void* handle) { return handle ? GlobalLock(static_cast<HGLOBAL>(handle)) : nullptr; }
void globalUnlock(void* handle) { GlobalUnlock(static_cast<HGLOBAL>(handle)); }
void globalFree(void* handle) { GlobalFree(static_cast<HGLOBAL>(handle)); }
std::size_t globalSize(void* handle) { return handle ? GlobalSize(static_cast<HGLOBAL>(handle)) : 0; }
int globalLockCount(void* handle) {
    UINT flags = GlobalFlags(static_cast<HGLOBAL>(handle));
    return flags == GMEM_INVALID_HANDLE ? -1 : static_cast<int>(flags & GMEM_LOCKCOUNT);
}

void* loadLibrary(const char* path) { return reinterpret_cast<void*>(LoadLibraryA(path)); }
void* findSymbol(void* library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}
void freeLibrary(void* library) { FreeLibrary(static_cast<HMODULE>(library)); }

}  // namespace os
