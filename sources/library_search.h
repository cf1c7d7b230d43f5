// Finding a library that is not installed beside the host: the places the
// QuickDraw import looks for QuickTime, in order, over the platform's hooks so
// that the order itself can be tested with hooks of a test's own.
#pragma once

#include <cstddef>

#include "platform/os.h"

// Every path is built in a buffer of this many characters; a path that does not
// fit is not tried.
constexpr std::size_t kLibraryPathChars = 260;

struct LibrarySearchHooks {
    std::size_t (*loadedModulePath)(const char* name, char* buffer, std::size_t size);
    std::size_t (*executablePath)(char* buffer, std::size_t size);
    void* (*openRegistryKey)(os::RegistryHive hive, const char* path);
    bool (*readRegistryString)(void* key, const char* value, char* buffer, std::size_t size);
    void (*closeRegistryKey)(void* key);
    std::size_t (*systemDirectory)(char* buffer, std::size_t size);
    void* (*loadLibrary)(const char* path);
};

// The operating system's own hooks.
const LibrarySearchHooks& PlatformLibraryHooks();

// Where QuickTime keeps the folder it is installed in, under either hive.
constexpr const char* kQuickTimeRegistryKey = "Software\\Apple Computer, Inc.\\QuickTime";
constexpr const char* kQuickTimeFolderValue = "QuickTime.qts folder";

// The first of these that loads: the module of that name already loaded (by its
// full path, which adds a reference; its result is final), the executable's
// folder, the registry folder under HKEY_LOCAL_MACHINE, then HKEY_CURRENT_USER,
// and the system folder. Null when name is null or nothing loads.
void* FindLibrary(const char* name, const LibrarySearchHooks& hooks);
inline void* FindQuickTimeLibrary(const char* name) { return FindLibrary(name, PlatformLibraryHooks()); }
