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

}  // namespace os
