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

}  // namespace os
