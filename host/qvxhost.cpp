// qvxhost: the command-line host. "qvxhost list [PLUGIN]" loads a plugin and
// prints what it registered, in registration order.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "host/host.h"

#ifndef QVX_DEFAULT_PLUGIN
#define QVX_DEFAULT_PLUGIN "QVXPicturePlugin.so"
#endif

namespace {

int usage() {
    std::fprintf(stderr, "usage: qvxhost list [PLUGIN]\n  PLUGIN defaults to %s\n", QVX_DEFAULT_PLUGIN);
    return 2;
}

void printMethods(const MethodDefinition* methods, uint32_t count, const char* indent) {
    for (uint32_t i = 0; i < count; ++i)
        std::printf("%s%s%s\n", indent, methods[i].declaration, methods[i].setter ? "  [assignable]" : "");
}

void printClass(const ClassDefinition* c) {
    std::printf("class %s (%u bytes of instance data)\n", c->name, c->dataSize);
    for (uint32_t i = 0; i < c->propertyCount; ++i) {
        const PropertyDefinition& p = c->properties[i];
        if (p.getter == kDirectField)
            std::printf("  property %s as %s  [field at %u]\n", p.name, p.type, p.fieldOffset);
        else
            std::printf("  property %s as %s  [accessors]\n", p.name, p.type);
    }
    printMethods(c->methods, c->methodCount, "  method ");
}

int list(const std::string& path) {
    subhost::Plugin* plugin = subhost::load(path);
    std::printf("plugin %s\n", path.c_str());
    int calls = 0;
    for (const subhost::RegistrationEvent& e : plugin->events) {
        switch (e.kind) {
        case subhost::RegistrationEvent::Version:
            std::printf("interface version %d\n", e.version);
            continue;
        case subhost::RegistrationEvent::EnterMovies:
            continue;
        case subhost::RegistrationEvent::Class:
            printClass(e.classDefinition);
            break;
        case subhost::RegistrationEvent::Extension:
            std::printf("extension of %s (%u methods)\n", e.classDefinition->name, e.classDefinition->methodCount);
            printMethods(e.classDefinition->methods, e.classDefinition->methodCount, "  method ");
            break;
        case subhost::RegistrationEvent::Method:
            std::printf("global method %s\n", e.method->declaration);
            break;
        }
        ++calls;
    }
    std::printf("%d registration calls\n", calls);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3 || std::strcmp(argv[1], "list") != 0) return usage();
    try {
        int status = list(argc == 3 ? argv[2] : QVX_DEFAULT_PLUGIN);
        subhost::reset();
        return status;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qvxhost: %s\n", e.what());
        return 1;
    }
}
