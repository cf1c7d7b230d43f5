// Writing the registry, for tests that name a library's folder there as an
// installer would. Not part of the plugin, which only reads the registry.
#pragma once

#include "platform/os.h"

namespace os {

// Creates the key if needed and sets a string value; false where there is no
// registry or the write fails.
bool writeRegistryString(RegistryHive hive, const char* key, const char* value, const char* text);
// Removes the value and then the key, if it has nothing else left.
void deleteRegistryString(RegistryHive hive, const char* key, const char* value);

}  // namespace os
