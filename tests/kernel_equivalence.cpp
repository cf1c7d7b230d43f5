/*
 * Records at which processor levels kernel variants ran, and builds the guarded pictures they run
 * on. NoteLevelRun sets flags that TearDown reads once the tests are over. A GuardedPicture keeps
 * pixels, row padding and guards in one buffer; kernels write through its views, then pixels() and
 * guardsIntact() read the buffer back.
 */
#include "tests/kernel_equivalence.h"

#include <cstdio>
#include <string>

namespace {

bool gLevelsRun[4] = {};

// After the last test: the levels at which variants ran, and a failure for each level
// this processor runs that none ran at. Suites that ran no variant (a filter chose
// other tests) only say so.
class KernelLevelsCheck final : public testing::Environment {
public:
    void TearDown() override {
        std::string run;
        bool any = false;
        for (int i = 0; i < 4; ++i)
            if (gLevelsRun[i]) {
                run += std::string(run.empty() ? "" : " ") + CpuLevelName(static_cast<CpuLevel>(i));
                any = true;
            }
        std::printf("kernel levels run: %s\n", any ? run.c_str() : "none (no fast-path test was selected)");
        if (!any) return;
        for (int i = 0; i <= static_cast<int>(DetectedCpuLevel()); ++i)
            if (!gLevelsRun[i])
                ADD_FAILURE() << "the processor runs " << CpuLevelName(static_cast<CpuLevel>(i))
                              << " code, but no variant of that level ran";
    }
};

// Registered during static initialisation, so before RUN_ALL_TESTS; GoogleTest owns the object and
// deletes it.
const testing::Environment* const gKernelLevelsCheck = testing::AddGlobalTestEnvironment(new KernelLevelsCheck);

}  // namespace

void NoteLevelRun(CpuLevel level) {
    gLevelsRun[static_cast<int>(level)] = true;
    gLevelsRun[0] = true;  // every variant is compared with its plain reference
}

// Numbers are drawn for pixels only, so equal seeds and sizes give equal pictures whatever the
// padding. words_ is sized from stride_, which must stay declared before it.
GuardedPicture::GuardedPicture(int32_t width, int32_t height, int32_t padding, uint32_t seed)
    : width_(width), height_(height), stride_(width + padding),
      words_(2 * kGuard + static_cast<std::size_t>(stride_) * height, kGuardWord) {
    CaseRandom random(seed);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) words_[kGuard + static_cast<std::size_t>(y) * stride_ + x] = random.next();
}

PixelView GuardedPicture::view() {
    return {reinterpret_cast<uint8_t*>(words_.data() + kGuard), 4 * static_cast<intptr_t>(stride_), width_, height_};
}

PixelView GuardedPicture::bottomUpView() {
    PixelView v = view();
    // With 9 rows this moves 8 steps, to the last row; an empty picture keeps its pointer.
    if (height_ > 0) v.firstRow += (height_ - 1) * v.step;
    v.step = -v.step;
    return v;
}

std::vector<uint32_t> GuardedPicture::pixels() const {
    std::vector<uint32_t> out;
    for (int32_t y = 0; y < height_; ++y) {
        auto row = words_.begin() + kGuard + static_cast<std::ptrdiff_t>(y) * stride_;
        out.insert(out.end(), row, row + width_);
    }
    return out;
}

bool GuardedPicture::guardsIntact() const {
    for (std::size_t i = 0; i < words_.size(); ++i) {
        // Wraps round for the leading guards, which i >= kGuard rejects below. With width 40 and
        // padding 1, at = 40 is padding and 41 starts the second row.
        const std::size_t at = i - kGuard;
        const bool pixel = i >= kGuard && at < static_cast<std::size_t>(stride_) * height_ && at % stride_ < static_cast<std::size_t>(width_);
        if (!pixel && words_[i] != kGuardWord) return false;
    }
    return true;
}
