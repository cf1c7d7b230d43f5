// Without Windows, a global-memory handle is the address of its block (as with
// fixed global memory): locking returns the handle, unlocking does nothing, and
// blocks come from calloc and are released with free. Another host on such a
// platform relies on this convention.
#include "platform/os.h"
#include "platform/system_call_faults.h"

#include <dlfcn.h>
#include <link.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef __SANITIZE_ADDRESS__
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace os {

void* globalAlloc(std::size_t bytes) { return InjectedFailure() ? nullptr : std::calloc(bytes ? bytes : 1, 1); }
void* globalLock(void* handle) { return handle; }
void globalUnlock(void*) {}
void globalFree(void* handle) { std::free(handle); }
std::size_t globalSize(void* handle) { return handle ? malloc_usable_size(handle) : 0; }
int globalLockCount(void*) { return -1; }

void* loadLibrary(const char* path) { return dlopen(path, RTLD_NOW | RTLD_LOCAL); }
void* findSymbol(void* library, const char* name) { return dlsym(library, name); }
void freeLibrary(void* library) { dlclose(library); }

namespace {

std::size_t CopyPath(const char* path, char* buffer, std::size_t size) {
    std::size_t length = std::strlen(path);
    if (length == 0 || length >= size) return 0;
    std::memcpy(buffer, path, length + 1);
    return length;
}

struct ModuleSearch {
    const char* name;
    char* buffer;
    std::size_t size;
    std::size_t length;
};

// Matches a loaded object by the file name part of its path, as a module name is
// matched on Windows.
int MatchModule(dl_phdr_info* info, std::size_t, void* data) {
    auto* search = static_cast<ModuleSearch*>(data);
    const char* path = info->dlpi_name;
    if (!path || !*path) return 0;
    const char* slash = std::strrchr(path, '/');
    if (std::strcmp(slash ? slash + 1 : path, search->name) != 0) return 0;
    search->length = CopyPath(path, search->buffer, search->size);
    return 1;
}

}  // namespace

std::size_t loadedModulePath(const char* name, char* buffer, std::size_t size) {
    ModuleSearch search{name, buffer, size, 0};
    dl_iterate_phdr(MatchModule, &search);
    return search.length;
}

std::size_t executablePath(char* buffer, std::size_t size) {
    if (size < 2) return 0;
    ssize_t length = readlink("/proc/self/exe", buffer, size);
    if (length <= 0 || static_cast<std::size_t>(length) >= size) return 0;
    buffer[length] = 0;
    return static_cast<std::size_t>(length);
}

// There is no system library folder of the Windows kind, and no registry.
std::size_t systemDirectory(char*, std::size_t) { return 0; }
void* openRegistryKey(RegistryHive, const char*) { return nullptr; }
bool readRegistryString(void*, const char*, char*, std::size_t) { return false; }
void closeRegistryKey(void*) {}

std::size_t processMemoryBytes() {
    // The second field of statm: pages resident.
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm) return 0;
    unsigned long size = 0, resident = 0;
    const bool read = std::fscanf(statm, "%lu %lu", &size, &resident) == 2;
    std::fclose(statm);
    return read ? resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE)) : 0;
}

std::size_t heapBytesInUse() {
#ifdef __SANITIZE_ADDRESS__
    // AddressSanitizer's allocator serves every malloc, and mallinfo knows nothing of it.
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

}  // namespace os
