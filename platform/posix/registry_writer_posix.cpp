#include "platform/registry_writer.h"

namespace os {

// There is no registry here.
bool writeRegistryString(RegistryHive, const char*, const char*, const char*) { return false; }
void deleteRegistryString(RegistryHive, const char*, const char*) {}

}  // namespace os
