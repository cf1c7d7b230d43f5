#include "platform/os.h"
#include "platform/system_call_faults.h"

#include <windows.h>

#include <psapi.h>

namespace os {

void* globalAlloc(std::size_t bytes) {
    return InjectedFailure() ? nullptr : GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
}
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

namespace {

// GetModuleFileNameA and GetSystemDirectoryA both report a path that did not fit
// by a length of size or more (the first then leaves it cut and, on older
// systems, unterminated).
std::size_t FittedLength(DWORD length, std::size_t size) { return length == 0 || length >= size ? 0 : length; }

}  // namespace

std::size_t loadedModulePath(const char* name, char* buffer, std::size_t size) {
    HMODULE module = GetModuleHandleA(name);
    if (!module) return 0;
    return FittedLength(GetModuleFileNameA(module, buffer, static_cast<DWORD>(size)), size);
}

std::size_t executablePath(char* buffer, std::size_t size) {
    return FittedLength(GetModuleFileNameA(nullptr, buffer, static_cast<DWORD>(size)), size);
}

std::size_t systemDirectory(char* buffer, std::size_t size) {
    return FittedLength(GetSystemDirectoryA(buffer, static_cast<UINT>(size)), size);
}

void* openRegistryKey(RegistryHive hive, const char* path) {
    HKEY key = nullptr;
    HKEY root = hive == RegistryHive::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    if (RegOpenKeyExA(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return nullptr;
    return key;
}

bool readRegistryString(void* key, const char* value, char* buffer, std::size_t size) {
    if (size == 0) return false;
    DWORD type = 0, bytes = static_cast<DWORD>(size);
    if (RegQueryValueExA(static_cast<HKEY>(key), value, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &bytes) !=
            ERROR_SUCCESS ||
        type != REG_SZ)
        return false;
    // The stored text need not end in a terminator; one is added where room is left.
    if (bytes > 0 && buffer[bytes - 1] == 0) return true;
    if (bytes >= size) return false;
    buffer[bytes] = 0;
    return true;
}

void closeRegistryKey(void* key) { RegCloseKey(static_cast<HKEY>(key)); }

std::size_t processMemoryBytes() {
    // Looked up when asked, so that the library imports nothing more for it: in
    // kernel32 from Windows 7, in psapi before.
    using Query = BOOL(WINAPI*)(HANDLE, PROCESS_MEMORY_COUNTERS*, DWORD);
    auto query = reinterpret_cast<Query>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "K32GetProcessMemoryInfo")));
    if (!query) {
        HMODULE psapi = LoadLibraryA("psapi.dll");
        if (psapi) query = reinterpret_cast<Query>(reinterpret_cast<void*>(GetProcAddress(psapi, "GetProcessMemoryInfo")));
    }
    // The commit charge: the process's private bytes (Wine leaves PrivateUsage 0).
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!query || !query(GetCurrentProcess(), &counters, sizeof counters)) return 0;
    return counters.PagefileUsage;
}

std::size_t heapBytesInUse() {
    HANDLE heaps[64];
    const DWORD count = GetProcessHeaps(64, heaps);
    if (count == 0 || count > 64) return 0;
    std::size_t total = 0;
    for (DWORD i = 0; i < count; ++i) {
        if (!HeapLock(heaps[i])) continue;
        PROCESS_HEAP_ENTRY entry{};
        while (HeapWalk(heaps[i], &entry))
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) total += entry.cbData;
        HeapUnlock(heaps[i]);
    }
    return total;
}

}  // namespace os
