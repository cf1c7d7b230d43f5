// What the filter suites share: small pictures in plain memory for tests that
// call kernels directly, a fixture holding one filter object, and the faults that
// keep a run from starting.
#pragma once

#include <cstdint>
#include <vector>

#include "pixels/pixel_view.h"
#include "tests/support.h"

// Rows from the top, each `width` words.
struct PlainPixels {
    int32_t width, height;
    std::vector<uint32_t> words;
    PlainPixels(int32_t w, int32_t h, uint32_t fill = 0)
        : width(w), height(h), words(static_cast<std::size_t>(w) * h, fill) {}
    PixelView view() { return PixelView{reinterpret_cast<uint8_t*>(words.data()), 4 * width, width, height}; }
    uint32_t& at(int32_t x, int32_t y) { return words[static_cast<std::size_t>(y) * width + x]; }
};

inline uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return (r << 16) | (g << 8) | b; }

// Makes the nth call from now of a host entry point fail, whichever fault counter
// `field` is (they count calls since the last reset).
inline void FailFromNow(int& field, const char* entryPoint, int nth = 1) {
    field = subhost::callCount(entryPoint) + nth;
}

// One filter object of the given class, made after the host is reset and
// released before it is audited.
class FilterObjectTest : public HostTest {
protected:
    explicit FilterObjectTest(const char* className) : className_(className) {}
    void SetUp() override {
        HostTest::SetUp();
        object = subhost::Ref(subhost::newInstance(className_));
    }
    void TearDown() override {
        object = subhost::Ref();
        HostTest::TearDown();
    }
    subhost::Ref destination() { return subhost::Ref(subhost::getProperty(object, "DestinationPicture").object); }

    subhost::Ref object;

private:
    const char* className_;
};

// A fault that keeps a run from starting, and whether the destination the run
// made stays stored after it.
struct RunFault {
    const char* what;
    void (*inject)();
    bool destinationStored;
};

// The faults of the opening steps of every filter run, where the run makes its
// destination: the picture, the two locks, a destination that cannot be used.
inline std::vector<RunFault> OpeningStepFaults() {
    return {
        {"no new picture", [] { FailFromNow(subhost::faults().failNewPictureAt, "newPicture"); }, false},
        {"source not lockable", [] { FailFromNow(subhost::faults().failMemoryLockAt, "lockPictureDescription"); },
         false},
        {"destination not lockable",
         [] { FailFromNow(subhost::faults().failMemoryLockAt, "lockPictureDescription", 2); }, true},
        {"new pictures of another kind", [] { subhost::faults().newPictureKind = subhost::kPrivatePixels; }, true},
        {"new pictures of 24 bits", [] { subhost::faults().newPictureDepth = 24; }, true},
    };
}

// Each fault on a new object of the class with only a source assigned: the run
// returns false, and the audit after the test shows nothing locked or leaked.
inline void ExpectRunsRefused(const char* className, HostPicture source, const std::vector<subhost::Arg>& runArgs,
                              const std::vector<RunFault>& faults) {
    for (const RunFault& f : faults) {
        SCOPED_TRACE(f.what);
        subhost::Ref object(subhost::newInstance(className));
        subhost::setProperty(object, "SourcePicture", source);
        f.inject();
        EXPECT_FALSE(subhost::callMethod(plugin(), object, "Run", runArgs).boolean());
        subhost::faults() = {};
        subhost::Ref stored(subhost::getProperty(object, "DestinationPicture").object);
        EXPECT_EQ(bool(stored), f.destinationStored);
    }
}
