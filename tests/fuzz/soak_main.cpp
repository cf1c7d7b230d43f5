// The soak: a long run of a mix of methods on pictures from 0 x 0 to 2000 x 2000,
// most of them small. Every object a step makes is released before the next, so
// the host's audit must be empty after each step; the process's memory is read
// after a warm-up and at the end, and may grow by no more than a fixed bound.
//
//   qvx_soak [--calls N] [--seed S] [--bound-mb M] [--leak-bytes B]
// --leak-bytes keeps B more bytes after every step, to show that the reading sees
// memory that is never given back.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pixels/cpu_level.h"
#include "platform/os.h"
#include "tests/fuzz/calls.h"

namespace {

using subhost::Arg;
using subhost::Ref;
using subhost::Variable;

uint32_t gState = 1;
uint32_t next() {
    gState ^= gState << 13, gState ^= gState >> 17, gState ^= gState << 5;
    return gState;
}
int below(int n) { return static_cast<int>(next() % static_cast<uint32_t>(n)); }

long gCalls = 0;
subhost::Value picture(HostPicture self, const char* name, const std::vector<Arg>& args = {}) {
    ++gCalls;
    return subhost::callPicture(fuzz::plugin(), self, name, args);
}
subhost::Value global(const char* name, const std::vector<Arg>& args = {}) {
    ++gCalls;
    return subhost::callGlobal(fuzz::plugin(), name, args);
}
subhost::Value method(HostObject self, const char* name, const std::vector<Arg>& args = {}) {
    ++gCalls;
    return subhost::callMethod(fuzz::plugin(), self, name, args);
}

// A filter object run on p with the arguments its run method takes.
void runFilter(const char* className, HostPicture p, const char* run, const std::vector<Arg>& args) {
    Ref filter(subhost::newInstance(className));
    subhost::setProperty(filter, "SourcePicture", p);
    method(filter, run, args);
    method(filter, run, args);  // a second run writes into the destination the first made
    method(filter, "Close");
}

struct Step {
    const char* name;
    void (*run)(HostPicture p);
};

const Step kSteps[] = {
    {"turns and mirrors", [](HostPicture p) {
         for (const char* name : {"Rotate90QVX", "Rotate180QVX", "Rotate270QVX", "HMirrorQVX", "VMirrorQVX"})
             Ref(picture(p, name).object);
     }},
    {"free rotation", [](HostPicture p) {
         static const double angles[] = {0.5, 1, 30, 45, 90, 135, -60, 200.25};
         Ref(picture(p, "RotateQVX", {angles[below(8)], Arg(0x808080u)}).object);
     }},
    {"clone and bitmap", [](HostPicture p) {
         Ref(picture(p, "CloneQVX").object);
         Ref(picture(p, "BitmapQVX").object);
     }},
    {"brightness and contrast", [](HostPicture p) {
         picture(p, "ChangeBrightnessAbsoluteQVX", {below(100) - 50});
         picture(p, "ChangeBrightnessLinearQVX", {10.0, -5.0, 3.0});
         picture(p, "ChangeContrastQVX", {0.5});
         picture(p, "ChangeCustomQVX", {0.7, 0.9});
     }},
    {"invert, count and transform", [](HostPicture p) {
         picture(p, "InvertQVX", {0, 0, 1 << 30, 1 << 30});
         picture(p, "CountColorQVX", {Arg(next() & 0xFFFFFFu)});
         Variable red, blue, green, count;
         picture(p, "CountColorsQVX", {red, blue, green, count});
         picture(p, "TransformColorsQVX", {red.object(), blue.object(), green.object(), count});
         for (Variable* v : {&red, &blue, &green}) v->setObject(nullptr);
     }},
    {"combine, blend and tint", [](HostPicture p) {
         Ref copy(picture(p, "CloneQVX").object);
         picture(p, "CombinePicturesQVX", {copy, copy, copy});
         picture(p, "BlendQVX", {copy, 30.0, p, 70.0});
         picture(p, "BlendWithMaskQVX", {copy, p, copy});
         picture(p, "TintPictureQVX", {Arg(0x404040u), Arg(0xA08060u)});
     }},
    {"binary string round trip", [](HostPicture p) {
         Ref text(global("PicturetoBinaryStringQVX", {p}).object);
         Ref back(global("BinaryStringtoPictureQVX", {text}).object);
     }},
    {"mask and handles", [](HostPicture p) {
         Ref mask(picture(p, "EmbededMaskQVX", {subhost::Slot{0x100}}).object);
         if (mask) {
             ++gCalls;
             subhost::assignMethod(fuzz::plugin(), p, "EmbededMaskQVX", {true}, mask.get());
         }
         picture(p, "DataTypeQVX");
         picture(p, "DataHandleQVX");
     }},
    {"palettes", [](HostPicture p) {
         Ref palette(picture(p, "PaletteQVX").object);
         Ref web(global("NewWebPaletteQVX").object);
         Ref sized(global("NewPaletteQVX", {1 + below(256)}).object);
         if (sized) Ref(method(sized, "NewPicture", {1 + below(40), 1 + below(40)}).object);
     }},
    {"filters", [](HostPicture p) {
         runFilter("PictureSepiaQVX", p, "Run", {});
         runFilter("PictureConvolutionQVX", p, "Run", {7});
         runFilter("PictureLut3DQVX", p, "Run", {});
         runFilter("PictureMatrixQVX", p, "RunRGB", {true, false, true});
         runFilter("PictureMatrix3DQVX", p, "Run", {});
         Ref search(subhost::newInstance("PictureMinMaxQVX"));
         method(search, "FindAll", {p});
     }},
};

// Most pictures are small: one in 2000 is 2000 x 2000, three in 2000 have sides
// from 200 to 1200, one in 40 up to 300, the rest up to 40.
Ref newPicture() {
    int w, h;
    const int size = below(2000);
    if (size < 1) w = h = 2000;
    else if (size < 4) w = 200 + below(1001), h = 200 + below(1001);
    else if (size < 54) w = below(300), h = below(300);
    else w = below(40), h = below(40);
    Ref p(subhost::makePicture(w, h));
    std::vector<uint32_t> words(static_cast<std::size_t>(w) * h);
    for (uint32_t& word : words) word = next();
    subhost::setWords(p, words);
    return p;
}

bool auditClean(const std::string& when) {
    std::vector<std::string> problems = subhost::audit();
    for (const std::string& line : problems) std::fprintf(stderr, "audit %s: %s\n", when.c_str(), line.c_str());
    return problems.empty();
}

}  // namespace

int main(int argc, char** argv) {
    long calls = 100000;
    double boundMegabytes = 16;
    std::size_t leakBytes = 0;
    static std::vector<std::vector<uint8_t>> kept;  // reachable, so no leak checker counts it
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--calls")) calls = std::atol(argv[i + 1]);
        if (!std::strcmp(argv[i], "--seed")) gState = static_cast<uint32_t>(std::strtoul(argv[i + 1], nullptr, 0)) | 1;
        if (!std::strcmp(argv[i], "--bound-mb")) boundMegabytes = std::atof(argv[i + 1]);
        if (!std::strcmp(argv[i], "--leak-bytes")) leakBytes = std::strtoul(argv[i + 1], nullptr, 0);
    }
    if (!KernelSwitchUnderstood("qvx_soak")) return 2;
    fuzz::plugin();
    subhost::reset();
    const long warmUp = calls / 10;
    std::size_t start = 0, end = 0;
    long steps = 0;
    while (gCalls < calls) {
        if (start == 0 && gCalls >= warmUp) start = os::processMemoryBytes();
        const Step& step = kSteps[below(sizeof kSteps / sizeof kSteps[0])];
        {
            Ref p = newPicture();
            // Now and then a step meets a host that fails it somewhere.
            if (below(32) == 0) subhost::faults().failNewPictureAt = subhost::callCount("newPicture") + 1 + below(2);
            if (below(32) == 0) subhost::faults().failMemoryLockAt = subhost::callCount("lockPictureDescription") + 1 + below(3);
            step.run(p);
            subhost::faults() = subhost::Faults{};
        }
        ++steps;
        if (leakBytes) kept.emplace_back(leakBytes, static_cast<uint8_t>(steps));
        if (!auditClean(std::string("after ") + step.name)) return 1;
        if (steps % 2000 == 0) {
            std::printf("qvx_soak: %ld calls, %.1f MB\n", gCalls, os::processMemoryBytes() / 1048576.0);
            std::fflush(stdout);
        }
    }
    end = os::processMemoryBytes();
    const double growth = (static_cast<double>(end) - static_cast<double>(start)) / 1048576.0;
    std::printf("qvx_soak: %ld calls in %ld steps; memory after warm-up %.1f MB, at the end %.1f MB, growth %.2f MB "
                "(bound %.1f MB)\n",
                gCalls, steps, start / 1048576.0, end / 1048576.0, growth, boundMegabytes);
    if (start == 0 || end == 0) {
        std::printf("qvx_soak: the process's memory could not be read\n");
        return 1;
    }
    if (growth > boundMegabytes) {
        std::printf("qvx_soak: memory grew beyond the bound\n");
        return 1;
    }
    return auditClean("at the end") ? 0 : 1;
}
