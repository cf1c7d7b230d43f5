// The soak: a long run of a mix of methods on pictures from 0 x 0 to 2000 x 2000,
// most of them small, then each kind of step alone on small pictures. Every object
// a step makes is released before the next, so the host's audit must be empty
// after each step. The process's memory is read after a warm-up of the mix and at
// its end, and may grow by no more than a fixed bound; then, for each kind of step,
// before and after a run of that kind alone (after a warm-up of the same kind),
// against a bound that one leaked allocation per step would break.
//
//   qvx_soak [--calls N] [--kind-steps K] [--seed S] [--bound-mb M]
//            [--leak-bytes B] [--leak-step KIND] [--list]
// --leak-bytes keeps one block of B more bytes after every step (of KIND alone with
// --leak-step), to show that the readings see memory that is never given back.
// --list prints the kinds of step, one a line.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "pixels/cpu_level.h"
#include "platform/os.h"
#include "tests/fuzz/calls.h"
#include "tests/fuzz/quickdraw_picture.h"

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

// How often the steps of the system families reached their success paths, so that
// a soak on a machine without a screen or QuickTime says so instead of passing.
long gCaptured = 0, gImported = 0;

// A capture's rectangle: mostly small, now and then reaching past the screen's edges.
subhost::Value captureRect() {
    return global("ScreenshotRectQVX", {below(700) - 40, below(520) - 40, below(72), below(72)});
}

// Eight frames in four colours: the stand-in QuickTime keeps one handle for each
// different picture it is given, so the soak gives it a few, over and over.
std::string smallQuickDrawPicture() {
    static const uint16_t channels[] = {0x0000, 0x4000, 0xC000, 0xFFFF};
    const int16_t side = static_cast<int16_t>(1 + 3 * below(4));
    const uint16_t channel = channels[below(4)];
    return fuzz::twoColourPicture(7, -3, side, static_cast<int16_t>(1 + 2 * below(2)), channel, 0x8000, channel);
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
    {"screen capture", [](HostPicture) {
         Ref rect(captureRect().object);
         gCaptured += rect ? 1 : 0;
         // The whole screen now and then: it costs as much as hundreds of small ones.
         if (below(64) == 0) Ref(global("ScreenshotQVX").object);
         if (below(8) == 0) Ref(global("ScreenshotDisplayQVX", {below(16) == 0 ? 0 : 1}).object);
     }},
    {"device bitmap", [](HostPicture p) {
         // Deleted as a program deletes the bitmap it was given.
         const auto bitmap = static_cast<uint32_t>(picture(p, "MakeHBITMAPQVX").integer);
         if (bitmap) os::deleteDeviceBitmap(reinterpret_cast<void*>(static_cast<uintptr_t>(bitmap)));
     }},
    {"system palette", [](HostPicture) {
         Ref palette(global("NewSystemPaletteQVX").object);
         if (palette) Ref(method(palette, "NewPicture", {1 + below(16), 1 + below(16)}).object);
     }},
    {"QuickDraw import", [](HostPicture) {
         Ref data(subhost::makeString(smallQuickDrawPicture()));
         Ref made(global("BuildPictureWithPicHandleDataQVX", {data}).object);
         gImported += made ? 1 : 0;
     }},
};
constexpr int kStepKinds = sizeof kSteps / sizeof kSteps[0];

// Most pictures are small: one in 2000 is 2000 x 2000, three in 2000 have sides
// from 200 to 1200, one in 40 up to 300, the rest up to 40; with smallOnly, all.
Ref newPicture(bool smallOnly) {
    int w, h;
    const int size = smallOnly ? 2000 : below(2000);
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

// Memory kept on purpose by --leak-bytes: one block after each step it applies to.
struct Leak {
    std::size_t bytes = 0;
    std::string step;  // empty: every kind
    std::vector<std::unique_ptr<uint8_t[]>> kept;  // reachable, so no leak checker counts it
    void after(const Step& s) {
        if (!bytes || (!step.empty() && step != s.name)) return;
        kept.emplace_back(new uint8_t[bytes]);
        std::memset(kept.back().get(), static_cast<int>(kept.size()), bytes);
    }
};

// One step of the given kind on a new picture; false when the audit is not clean.
bool runStep(const Step& step, bool smallPicture, bool withFaults, Leak& leak) {
    {
        Ref p = newPicture(smallPicture);
        // Now and then a step meets a host that fails it somewhere.
        if (withFaults && below(32) == 0)
            subhost::faults().failNewPictureAt = subhost::callCount("newPicture") + 1 + below(2);
        if (withFaults && below(32) == 0)
            subhost::faults().failMemoryLockAt = subhost::callCount("lockPictureDescription") + 1 + below(3);
        step.run(p);
        subhost::faults() = subhost::Faults{};
    }
    leak.after(step);
    return auditClean(std::string("after ") + step.name);
}

// The heaps' use is read exactly, in bytes. The smallest block a heap hands out
// holds 16 bytes, and every step makes at least one call; so a kind of step run K
// times that leaks one allocation a call keeps at least K x 16 bytes. Its bound is
// half of that.
constexpr std::size_t kSmallestLeak = 16;
std::size_t kindBound(long steps) { return static_cast<std::size_t>(steps) * kSmallestLeak / 2; }

// The heaps' use moves by a few hundred bytes as the host's and the C library's own
// tables grow; a run must be long enough for its bound to stand well above that.
constexpr std::size_t kReadingGrain = 4096;

}  // namespace

int main(int argc, char** argv) {
    long calls = 60000, kindSteps = 600;
    double boundMegabytes = 16;
    Leak leak;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--list")) {
            for (const Step& step : kSteps) std::printf("%s\n", step.name);
            return 0;
        }
        if (i + 1 >= argc) break;
        if (!std::strcmp(argv[i], "--calls")) calls = std::atol(argv[++i]);
        else if (!std::strcmp(argv[i], "--kind-steps")) kindSteps = std::atol(argv[++i]);
        else if (!std::strcmp(argv[i], "--seed")) gState = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 0)) | 1;
        else if (!std::strcmp(argv[i], "--bound-mb")) boundMegabytes = std::atof(argv[++i]);
        else if (!std::strcmp(argv[i], "--leak-bytes")) leak.bytes = std::strtoul(argv[++i], nullptr, 0);
        else if (!std::strcmp(argv[i], "--leak-step")) leak.step = argv[++i];
    }
    if (!KernelSwitchUnderstood("qvx_soak")) return 2;
    if (kindBound(kindSteps) <= kReadingGrain) {
        std::printf("qvx_soak: --kind-steps %ld is too few for a reading to see a leak\n", kindSteps);
        return 2;
    }
    if (!fuzz::loadStandInQuickTime()) {
        std::printf("qvx_soak: the stand-in QuickTime beside the program does not load\n");
        return 1;
    }
    leak.kept.reserve(static_cast<std::size_t>(calls + kindSteps * 2 * kStepKinds));
    os::holdScreenConnection();  // as a host with windows of its own does
    fuzz::plugin();
    subhost::reset();

    // The mix, with large pictures and host faults.
    const long warmUp = calls / 10;
    std::size_t start = 0;
    long steps = 0;
    while (gCalls < calls) {
        if (start == 0 && gCalls >= warmUp) start = os::processMemoryBytes();
        if (!runStep(kSteps[below(kStepKinds)], false, true, leak)) return 1;
        if (++steps % 2000 == 0) {
            std::printf("qvx_soak: %ld calls, %.1f MB\n", gCalls, os::processMemoryBytes() / 1048576.0);
            std::fflush(stdout);
        }
    }
    const std::size_t end = os::processMemoryBytes();
    const double growth = (static_cast<double>(end) - static_cast<double>(start)) / 1048576.0;
    std::printf("qvx_soak: %ld calls in %ld steps; memory after warm-up %.1f MB, at the end %.1f MB, growth %.2f MB "
                "(bound %.1f MB)\n",
                gCalls, steps, start / 1048576.0, end / 1048576.0, growth, boundMegabytes);
    if (start == 0 || end == 0) {
        std::printf("qvx_soak: the process's memory could not be read\n");
        return 1;
    }
    bool grew = growth > boundMegabytes;
    if (grew) std::printf("qvx_soak: the mix grew beyond its bound\n");

    // Each kind alone on small pictures, without faults: a quarter of the run to warm
    // up, then the run itself between two readings.
    for (const Step& step : kSteps) {
        for (long n = 0; n < kindSteps / 4; ++n)
            if (!runStep(step, true, false, leak)) return 1;
        const std::size_t before = os::heapBytesInUse();
        const long callsBefore = gCalls;
        for (long n = 0; n < kindSteps; ++n)
            if (!runStep(step, true, false, leak)) return 1;
        const std::size_t after = os::heapBytesInUse();
        if (before == 0 || after == 0) {
            std::printf("qvx_soak: the heaps' use could not be read\n");
            return 1;
        }
        const double kindGrowth = (static_cast<double>(after) - static_cast<double>(before)) / 1024.0;
        std::printf("qvx_soak: %s: %ld steps, %ld calls, heaps' growth %.2f KB (bound %.2f KB)\n", step.name,
                    kindSteps, gCalls - callsBefore, kindGrowth, kindBound(kindSteps) / 1024.0);
        if (kindGrowth * 1024.0 > static_cast<double>(kindBound(kindSteps))) {
            std::printf("qvx_soak: %s grew beyond its bound\n", step.name);
            grew = true;
        }
    }
    std::fflush(stdout);
    if (grew) return 1;
    // The system families must have reached their success paths.
    int32_t width, height;
    if (os::screenSize(&width, &height) && gCaptured == 0) {
        std::printf("qvx_soak: a screen exists but no capture made a picture\n");
        return 1;
    }
    if (gImported == 0) {
        std::printf("qvx_soak: the QuickDraw import never made a picture\n");
        return 1;
    }
    std::printf("qvx_soak: %ld captures and %ld QuickDraw pictures made\n", gCaptured, gImported);
    return auditClean("at the end") ? 0 : 1;
}
