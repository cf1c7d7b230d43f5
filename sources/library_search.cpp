/*
 * Walks a fixed chain of places for a library and returns the handle from the first load that
 * succeeds. FindLibrary asks for an already loaded module first, then runs the folder helpers in
 * turn; each builds a full path in a stack buffer of its own and ends in LoadFrom. A null from one
 * helper, whether the folder is unknown, the path too long or the load refused, only moves the
 * search on to the next.
 */
#include "sources/library_search.h"

#include <cstring>

namespace {

// Appends text to the zero-terminated path in buffer; false, with the buffer
// unchanged, when the result would not fit with its terminator.
bool Append(char* buffer, const char* text) {
    const std::size_t length = std::strlen(buffer), extra = std::strlen(text);
    // Compared by subtraction, with one character kept for the terminator: with 250 characters
    // held, extra may be at most 9, as 250 + 9 + 1 = 260.
    if (extra >= kLibraryPathChars - length) return false;
    std::memcpy(buffer + length, text, extra + 1);
    return true;
}

// False for an empty path; the length test comes first so that path[length - 1] cannot index
// before the buffer.
bool EndsInSeparator(const char* path) {
    const std::size_t length = std::strlen(path);
    return length > 0 && (path[length - 1] == '\\' || path[length - 1] == '/');
}

// Loads folder + name when the path fits.
void* LoadFrom(char* path, const char* separator, const char* name, const LibrarySearchHooks& hooks) {
    if (!Append(path, separator) || !Append(path, name)) return nullptr;
    return hooks.loadLibrary(path);
}

void* FromExecutableFolder(const char* name, const LibrarySearchHooks& hooks) {
    char path[kLibraryPathChars] = {};
    if (hooks.executablePath(path, sizeof path) == 0) return nullptr;
    // The scan below and the strlen calls in Append rely on a terminator inside the buffer, even
    // if the hook filled it to the end.
    path[kLibraryPathChars - 1] = 0;
    char* cut = nullptr;
    for (char* c = path; *c; ++c)
        if (*c == '\\' || *c == '/') cut = c;
    if (!cut) return nullptr;
    // The last separator stays, so LoadFrom needs none: "C:\App\host.exe" becomes "C:\App\".
    cut[1] = 0;
    return LoadFrom(path, "", name, hooks);
}

void* FromRegistry(os::RegistryHive hive, const char* name, const LibrarySearchHooks& hooks) {
    void* key = hooks.openRegistryKey(hive, kQuickTimeRegistryKey);
    if (!key) return nullptr;
    char path[kLibraryPathChars] = {};
    const bool found = hooks.readRegistryString(key, kQuickTimeFolderValue, path, sizeof path);
    // Closed before the result is tested, so that the key is released on both outcomes.
    hooks.closeRegistryKey(key);
    if (!found) return nullptr;
    path[kLibraryPathChars - 1] = 0;
    return LoadFrom(path, EndsInSeparator(path) ? "" : "\\", name, hooks);
}

void* FromSystemFolder(const char* name, const LibrarySearchHooks& hooks) {
    char path[kLibraryPathChars] = {};
    if (hooks.systemDirectory(path, sizeof path) == 0) return nullptr;
    path[kLibraryPathChars - 1] = 0;
    return LoadFrom(path, "\\", name, hooks);
}

}  // namespace

const LibrarySearchHooks& PlatformLibraryHooks() {
    static const LibrarySearchHooks hooks = {os::loadedModulePath, os::executablePath,   os::openRegistryKey,
                                             os::readRegistryString, os::closeRegistryKey, os::systemDirectory,
                                             os::loadLibrary};
    return hooks;
}

void* FindLibrary(const char* name, const LibrarySearchHooks& hooks) {
    if (!name) return nullptr;
    char loaded[kLibraryPathChars] = {};
    if (hooks.loadedModulePath(name, loaded, sizeof loaded) != 0) {
        loaded[kLibraryPathChars - 1] = 0;
        return hooks.loadLibrary(loaded);
    }
    if (void* library = FromExecutableFolder(name, hooks)) return library;
    if (void* library = FromRegistry(os::RegistryHive::LocalMachine, name, hooks)) return library;
    if (void* library = FromRegistry(os::RegistryHive::CurrentUser, name, hooks)) return library;
    return FromSystemFolder(name, hooks);
}
