// Without Windows, a global-memory handle is the address of its block (as with
// fixed global memory): locking returns the handle, unlocking does nothing, and
// blocks come from calloc and are released with free. Another host on such a
// platform relies on this convention.
#include "platform/os.h"

#include <dlfcn.h>
#include <malloc.h>
#include <cstdlib>

namespace os {

void* globalAlloc(std::size_t bytes) { return std::calloc(bytes ? bytes : 1, 1); }
void* globalLock(void* handle) { return handle; }
void globalUnlock(void*) {}
void globalFree(void* handle) { std::free(handle); }
std::size_t globalSize(void* handle) { return handle ? malloc_usable_size(handle) : 0; }
int globalLockCount(void*) { return -1; }

void* loadLibrary(const char* path) { return dlopen(path, RTLD_NOW | RTLD_LOCAL); }
void* findSymbol(void* library, const char* name) { return dlsym(library, name); }
void freeLibrary(void* library) { dlclose(library); }

}  // namespace os
