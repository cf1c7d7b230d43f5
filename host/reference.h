// "qvxhost reference": docs/reference.md made from what the plugin registers and a
// table of short descriptions and usage snippets in the host's BASIC language.
#pragma once

#include <string>
#include <vector>

#include "host/host.h"

namespace subhost {

// One entry of the reference's table. `subject` is a declaration as registered
// (global and extension methods), "class Name", or "Class.member" for a class's
// property or method (its name for a property, its declaration for a method);
// "*.member" serves every class that has the member.
struct ReferenceEntry {
    const char* subject;
    const char* description;  // one or two sentences
    const char* snippet;      // host-language lines, "\n" between them
};

const std::vector<ReferenceEntry>& referenceEntries();

// The page, in Markdown. Registered subjects without an entry, and entries that
// serve nothing registered, are listed in `gaps`.
std::string referencePage(const Plugin& plugin, std::vector<std::string>& gaps);

}  // namespace subhost
