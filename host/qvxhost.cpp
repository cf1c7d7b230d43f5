// qvxhost: the command-line host. "qvxhost list [PLUGIN]" loads a plugin and
// prints what it registered, in registration order; "qvxhost run" takes a picture
// through a pipeline of the plugin's calls (host/run_command.h); "qvxhost gallery
// DIR" shows every registered call on a test card (host/gallery.h); "qvxhost serve"
// runs such commands read from standard input in one process (host/serve.h).
#include <cstdio>
#include <cstring>
#include <exception>
#include <map>
#include <string>
#include <vector>

#include "host/gallery.h"
#include "host/host.h"
#include "host/reference.h"
#include "host/run_command.h"
#include "host/serve.h"
#include "pixels/cpu_level.h"
#include "platform/os.h"

#ifndef QVX_DEFAULT_PLUGIN
#define QVX_DEFAULT_PLUGIN "QVXPicturePlugin.so"
#endif

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: qvxhost --version\n"
                 "       qvxhost list [PLUGIN]\n"
                 "       qvxhost run [--plugin PLUGIN] [-o OUTPUT] [--bmp32] [--top-down] SOURCE [STEP...]\n"
                 "       qvxhost gallery [--plugin PLUGIN] DIR\n"
                 "       qvxhost reference [PLUGIN]\n"
                 "       qvxhost serve    (commands from standard input, for test scripts)\n"
                 "  SOURCE is a .png or .bmp file or a global method that makes a picture;\n"
                 "  each STEP is a call as the host language writes it, e.g. \"RotateQVX(30, &hFFFFFF)\",\n"
                 "  or a class with its settings, e.g. \"PictureSepiaQVX SepiaRed=40 SepiaBlue=-20\".\n"
                 "  gallery writes DIR/index.html: every registered call on a test card;\n"
                 "  reference prints docs/reference.md.\n"
                 "  PLUGIN defaults to %s\n",
                 QVX_DEFAULT_PLUGIN);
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

int list(const subhost::Plugin& plugin, const std::string& path) {
    std::printf("plugin %s\n", path.c_str());
    int calls = 0;
    for (const subhost::RegistrationEvent& e : plugin.events) {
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

// Options anywhere; the first other word is the source, the rest are steps.
// False on a usage error.
bool parseRun(int argc, char** argv, std::string& plugin, subhost::RunRequest& request) {
    std::vector<std::string> words;
    for (int i = 2; i < argc; ++i) {
        std::string word = argv[i];
        if (word == "--bmp32") {
            request.bmp.bitsPerPixel = 32;
        } else if (word == "--top-down") {
            request.bmp.topDown = true;
        } else if (word == "--plugin" || word == "-o") {
            if (i + 1 >= argc) return false;
            (word == "-o" ? request.output : plugin) = argv[++i];
        } else if (word.size() > 1 && word[0] == '-') {
            return false;
        } else {
            words.push_back(word);
        }
    }
    if (words.empty()) return false;
    request.source = words[0];
    request.steps.assign(words.begin() + 1, words.end());
    return true;
}

// "gallery [--plugin PLUGIN] DIR".
bool parseGallery(int argc, char** argv, std::string& plugin, std::string& dir) {
    for (int i = 2; i < argc; ++i) {
        std::string word = argv[i];
        if (word == "--plugin" && i + 1 < argc) plugin = argv[++i];
        else if (word.empty() || word[0] == '-' || !dir.empty()) return false;
        else dir = word;
    }
    return !dir.empty();
}

// A row of the gallery that fails is shown as such and is no error of the command;
// a plugin whose registration has no row is.
int gallery(subhost::Plugin& plugin, const std::string& dir) {
    std::vector<std::string> gaps = subhost::galleryGaps(plugin);
    for (const std::string& gap : gaps) std::fprintf(stderr, "qvxhost: gallery: %s\n", gap.c_str());
    int failures = subhost::writeGallery(plugin, dir);
    std::printf("wrote %s/index.html: %zu calls, %d answered with a failure\n", dir.c_str(),
                subhost::galleryRows().size(), failures);
    return gaps.empty() ? 0 : 1;
}

// The page on standard output; a registration without an entry fails the command.
int reference(subhost::Plugin& plugin) {
    std::vector<std::string> gaps;
    std::string page = subhost::referencePage(plugin, gaps);
    for (const std::string& gap : gaps) std::fprintf(stderr, "qvxhost: reference: %s\n", gap.c_str());
    std::fwrite(page.data(), 1, page.size(), stdout);
    return gaps.empty() ? 0 : 1;
}

// Whatever the pipeline left behind is a fault of this host: reported, not hidden.
int finish(int status) {
    std::vector<std::string> problems = subhost::audit();
    for (const std::string& p : problems) std::fprintf(stderr, "qvxhost: host audit: %s\n", p.c_str());
    subhost::reset();
    return problems.empty() ? status : 1;
}

// A plugin's registration runs once per load, so a process that serves many
// commands loads each plugin once.
subhost::Plugin& loadOnce(const std::string& path) {
    static std::map<std::string, subhost::Plugin*> loaded;
    subhost::Plugin*& plugin = loaded[path];
    if (!plugin) plugin = subhost::load(path);
    return *plugin;
}

int command(int argc, char** argv) {
    if (argc < 2) return usage();
    std::string command = argv[1];
    if (command == "--version" && argc == 2) {
        std::printf("qvxhost %s\n", QVX_VERSION);
        return 0;
    }
    std::string plugin = QVX_DEFAULT_PLUGIN;
    subhost::RunRequest request;
    if ((command == "list" || command == "reference") && argc <= 3) {
        if (argc == 3) plugin = argv[2];
    } else if (command == "gallery") {
        if (!parseGallery(argc, argv, plugin, request.output)) return usage();
    } else if (command != "run" || !parseRun(argc, argv, plugin, request)) {
        return usage();
    }
    // As a host with windows would, so that a plugin's captures find the screen.
    if (command == "run" || command == "gallery") os::holdScreenConnection();
    try {
        if (command == "list") return finish(list(loadOnce(plugin), plugin));
        if (command == "reference") return finish(reference(loadOnce(plugin)));
        if (command == "gallery") return finish(gallery(loadOnce(plugin), request.output));
        subhost::runPipeline(loadOnce(plugin), request);
        return finish(0);
    } catch (const std::exception& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "qvxhost: %s\n", e.what());
        return finish(1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (!KernelSwitchUnderstood("qvxhost")) return 2;
    if (argc == 2 && std::string(argv[1]) == "serve") {
        return subhost::serve([&](std::vector<std::string>& words) {
            std::vector<char*> args{argv[0]};
            for (std::string& word : words) args.push_back(&word[0]);
            args.push_back(nullptr);
            return command(static_cast<int>(words.size() + 1), args.data());
        });
    }
    return command(argc, argv);
}
