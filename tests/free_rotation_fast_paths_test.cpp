// Free rotation with its column stage sheared as rows of a scratch buffer against
// the reference that walks the columns side by side: every angle range, widths 1
// to 67, tall and short pictures, padded and bottom-up rows, backgrounds, and
// pictures that cannot be made.
#include <memory>
#include <vector>

#include "tests/kernel_equivalence.h"
#include "transforms/free_rotation_kernels.h"

namespace {

// Guarded pictures of random words (seeded apart, so a pixel left unwritten
// shows), with padded rows, bottom-up when asked; the picture numbered `failAt`
// cannot be made.
class GuardedPictures final : public RotationPictures {
public:
    GuardedPictures(uint32_t seed, bool bottomUp, int32_t failAt) : seed_(seed), bottomUp_(bottomUp), failAt_(failAt) {}

    int32_t make(int32_t width, int32_t height, PixelView& view) override {
        // The number handed out is the index into all three vectors, which grow together, so
        // discard and the accessors use it directly.
        const int32_t number = static_cast<int32_t>(pictures_.size());
        // A refused call adds nothing, so the count stays at failAt_ and later calls are refused
        // as well. With failAt_ at -1 no number matches and nothing is refused.
        if (number == failAt_) return -1;
        pictures_.push_back(std::make_unique<GuardedPicture>(width, height, number % 3, seed_ + number));
        views_.push_back(bottomUp_ ? pictures_.back()->bottomUpView() : pictures_.back()->view());
        given_back_.push_back(false);
        view = views_.back();
        return number;
    }
    // Giving back only sets a mark; the picture stays, so its pixels and guards can still be
    // examined afterwards. at() throws on a number that was not handed out, a negative one
    // included, as it becomes a huge index.
    void discard(int32_t picture) override { given_back_.at(static_cast<std::size_t>(picture)) = true; }

    int32_t made() const { return static_cast<int32_t>(pictures_.size()); }
    bool givenBack(int32_t picture) const { return given_back_[static_cast<std::size_t>(picture)]; }
    const PixelView& viewOf(int32_t picture) const { return views_[static_cast<std::size_t>(picture)]; }
    std::vector<uint32_t> pixelsOf(int32_t picture) const { return pictures_[static_cast<std::size_t>(picture)]->pixels(); }
    bool guardsIntact() const {
        for (const auto& picture : pictures_)
            if (!picture->guardsIntact()) return false;
        return true;
    }

private:
    uint32_t seed_;
    bool bottomUp_;
    int32_t failAt_;
    std::vector<std::unique_ptr<GuardedPicture>> pictures_;
    std::vector<PixelView> views_;
    std::vector<bool> given_back_;
};

TEST(FreeRotationFastPaths, TiledColumnsMatchTheReference) {
    static const double kAngles[] = {0.5,   1.0,   7.0,   30.0,  44.999, 45.0,   45.001, 89.999, 90.001,
                                     135.0, 180.5, 200.0, 225.0, 269.99, 270.01, 315.0,  330.0,  359.999,
                                     360.0};
    constexpr uint32_t kCases = 400;
    const auto variants = VariantsToCompare(kRotatePixelsKernels);
    for (uint32_t index = 0; index < kCases; ++index) {
        SCOPED_TRACE(testing::Message() << "case " << index);
        CaseRandom random(index);
        // Cases 0 to 66 take the widths 1 to 67 once each; later cases draw the width.
        const int32_t width = index < 67 ? 1 + static_cast<int32_t>(index) : random.between(1, 140);
        const int32_t height = index % 4 == 0 ? random.between(1, 3) : random.between(1, 150);
        // Cases divisible by three draw an angle. The others walk the 19 listed ones, and as 3 and
        // 19 share no factor each listed angle is reached: case 19 takes 0.5, case 20 takes 1.0.
        const double angle = index % 3 == 0 ? random.between(0.5, 360.0) : kAngles[index % 19];
        // Every fifth case has a plain background, black for even numbers and white for odd ones:
        // case 10 gives 0, case 5 gives 0xFFFFFF.
        const uint32_t background = index % 5 == 0 ? 0xFFFFFF * (index % 2) : random.next() & 0xFFFFFF;
        const bool bottomUp = index % 2 == 1;
        GuardedPicture source(width, height, static_cast<int32_t>(index % 3), index);
        const PixelView view = bottomUp ? source.bottomUpView() : source.view();

        GuardedPictures expected(1000, bottomUp, -1);
        ASSERT_TRUE(RotatePixels_ref(view, angle, background, expected));
        // The picture made last is the result; those before it are working pictures.
        const int32_t last = expected.made() - 1;
        for (const auto& variant : variants) {
            SCOPED_TRACE(variant.name);
            GuardedPictures actual(2000, bottomUp, -1);
            ASSERT_TRUE(variant.fn(view, angle, background, actual));
            // This has to hold before viewOf and pixelsOf are used, because they index without a
            // check and `last` comes from the reference's count.
            ASSERT_EQ(actual.made(), expected.made());
            ASSERT_EQ(actual.viewOf(last).width, expected.viewOf(last).width) << "angle " << angle;
            ASSERT_EQ(actual.viewOf(last).height, expected.viewOf(last).height) << "angle " << angle;
            ASSERT_EQ(actual.pixelsOf(last), expected.pixelsOf(last)) << width << " x " << height << " angle " << angle;
            // Working pictures must be given back by the time the rotation returns, while the
            // result stays with the caller.
            for (int32_t picture = 0; picture < last; ++picture) EXPECT_TRUE(actual.givenBack(picture));
            EXPECT_FALSE(actual.givenBack(last));
            EXPECT_TRUE(actual.guardsIntact());
        }
        EXPECT_TRUE(source.guardsIntact());
    }
}

// A picture that cannot be made at any stage: false, and every picture made given back.
TEST(FreeRotationFastPaths, FailedPicturesAreAllGivenBack) {
    GuardedPicture source(37, 23, 1, 7);
    std::vector<KernelVariant<RotatePixelsKernel>> rotations = VariantsToCompare(kRotatePixelsKernels);
    // The table's first entry is put in front, so it goes through the same failures as the
    // variants.
    rotations.insert(rotations.begin(), kRotatePixelsKernels[0]);
    for (const auto& rotation : rotations)
        for (int32_t failAt = 0; failAt < 4; ++failAt) {
            SCOPED_TRACE(testing::Message() << rotation.name << " fail at " << failAt);
            GuardedPictures pictures(1, false, failAt);
            // Since failAt runs from 0 to 3, a rotation by 30 degrees has to ask for at least four
            // pictures. One that asked for fewer would never meet the last refusal and would
            // return true here.
            EXPECT_FALSE(rotation.fn(source.view(), 30.0, 0x102030, pictures));
            for (int32_t picture = 0; picture < pictures.made(); ++picture) EXPECT_TRUE(pictures.givenBack(picture));
        }
}

}  // namespace
