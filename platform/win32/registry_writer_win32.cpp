/*
 * Stores a string value under a registry key, creating the key when needed, and removes it again;
 * both operations pick the root key through the same helper and close the key they opened before
 * they return.
 */
#include "platform/registry_writer.h"

#include <windows.h>

#include <cstring>

namespace os {
namespace {
HKEY Root(RegistryHive hive) { return hive == RegistryHive::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER; }
}  // namespace

bool writeRegistryString(RegistryHive hive, const char* key, const char* value, const char* text) {
    HKEY opened = nullptr;
    if (RegCreateKeyExA(Root(hive), key, 0, nullptr, 0, KEY_WRITE, nullptr, &opened, nullptr) != ERROR_SUCCESS)
        return false;
    // The size counts the terminator, so "abc" is stored as 4 bytes.
    const LONG result = RegSetValueExA(opened, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                                       static_cast<DWORD>(std::strlen(text) + 1));
    RegCloseKey(opened);
    return result == ERROR_SUCCESS;
}

void deleteRegistryString(RegistryHive hive, const char* key, const char* value) {
    HKEY opened = nullptr;
    if (RegOpenKeyExA(Root(hive), key, 0, KEY_SET_VALUE, &opened) != ERROR_SUCCESS) return;
    RegDeleteValueA(opened, value);
    RegCloseKey(opened);
    RegDeleteKeyA(Root(hive), key);  // fails, harmlessly, while the key holds anything else
}

}  // namespace os
