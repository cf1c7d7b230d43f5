// The filter classes: the shared frame (pictures, working region, Close, the
// opening steps of a run).
#include <cstdint>
#include <cstring>

#include "filters/filter_frame.h"
#include "tests/support.h"

namespace {

using subhost::Ref;

// ---- The frame, called directly ----------------------------------------------------

class FilterFrameTest : public HostTest {};

TEST_F(FilterFrameTest, RegionClipping) {
    struct Case {
        int32_t minX, minY, maxX, maxY;
        FilterBounds expected;
    };
    // A 100 x 50 picture.
    const Case cases[] = {
        {0, 0, 0, 0, {0, 0, 100, 50}},            // all zero: the whole picture
        {10, 5, 20, 15, {10, 5, 20, 15}},         // inside
        {10, 5, 100, 50, {10, 5, 100, 50}},       // Max equal to the size
        {10, 5, 150, 70, {10, 5, 100, 50}},       // Max beyond the size
        {10, 5, 10, 4, {10, 5, 100, 50}},         // Max not above Min
        {120, 60, 0, 0, {120, 60, 100, 50}},      // Min beyond the picture: empty
        {-5, -3, 20, 15, {0, 0, 20, 15}},         // negative Min taken as 0
        {-5, -3, 0, 0, {0, 0, 100, 50}},          // ... before Max is compared with it
        {2147483647, 0, 0, 0, {2147483647, 0, 100, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.minX << "," << c.minY << "," << c.maxX << "," << c.maxY);
        FilterBounds b = ClipFilterBounds(c.minX, c.minY, c.maxX, c.maxY, 100, 50);
        EXPECT_EQ(b.left, c.expected.left);
        EXPECT_EQ(b.top, c.expected.top);
        EXPECT_EQ(b.right, c.expected.right);
        EXPECT_EQ(b.bottom, c.expected.bottom);
        EXPECT_EQ(b.empty(), c.minX >= 100 || c.minY >= 50);
    }
}

TEST_F(FilterFrameTest, RunCreatesAndKeepsTheDestination) {
    Ref source = randomPicture(6, 4, 1);
    FilterPictures pictures{source.get(), nullptr};
    FilterRun run;
    ASSERT_TRUE(BeginFilterRun(pictures, run));
    HostPicture made = pictures.destination;
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(subhost::references(made), 1) << "the host's reference is stored as it is";
    EXPECT_EQ(subhost::pictureInfo(made).width, 6);
    EXPECT_EQ(subhost::pictureInfo(made).height, 4);
    EXPECT_EQ(subhost::pictureInfo(made).depth, 32);
    EXPECT_EQ(subhost::descriptionLocks(source), 1);
    EXPECT_EQ(subhost::descriptionLocks(made), 1);
    // Both views start at the top row.
    EXPECT_EQ(run.sourceView().row(0)[0], subhost::wordAt(source, 0, 0));
    EXPECT_EQ(run.sourceView().row(3)[5], subhost::wordAt(source, 5, 3));
    run.destinationView().row(3)[2] = 0x123456;
    EndFilterRun(run);
    EXPECT_EQ(subhost::wordAt(made, 2, 3), 0x123456u);
    EXPECT_EQ(subhost::descriptionLocks(source), 0);
    EXPECT_EQ(subhost::descriptionLocks(made), 0);

    // The second run writes into the same picture.
    ASSERT_TRUE(BeginFilterRun(pictures, run));
    EXPECT_EQ(pictures.destination, made);
    EXPECT_EQ(subhost::callCount("newPicture"), 1);
    EndFilterRun(run);

    // A source of another size no longer fits the kept destination.
    Ref wider = randomPicture(7, 4, 2);
    pictures.source = wider;
    EXPECT_FALSE(BeginFilterRun(pictures, run));
    EXPECT_EQ(pictures.destination, made);
    // ... unless the caller checks sizes itself.
    ASSERT_TRUE(BeginFilterRun(pictures, run, FilterSizeCheck::CallerChecks));
    EndFilterRun(run);

    // Close releases the destination the run made; the source it does not own here.
    pictures.source = nullptr;
    CloseFilterPictures(pictures);
    EXPECT_FALSE(subhost::alive(made));
    EXPECT_EQ(pictures.destination, nullptr);
    CloseFilterPictures(pictures);  // nothing left to release
}

TEST_F(FilterFrameTest, SameSizeAndSamePicture) {
    Ref picture = randomPicture(3, 3, 3);
    FilterPictures pictures{picture.get(), picture.get()};
    FilterRun run;
    ASSERT_TRUE(BeginFilterRun(pictures, run));
    EXPECT_EQ(subhost::descriptionLocks(picture), 2);
    EXPECT_EQ(run.sourceView().row(1)[1], run.destinationView().row(1)[1]);
    EndFilterRun(run);
    EXPECT_EQ(subhost::callCount("newPicture"), 0);
}

// Every way the opening steps can fail, with what each leaves in the fields.
TEST_F(FilterFrameTest, OpeningStepFailuresReleaseEveryLock) {
    // No source: nothing asked of the host.
    FilterPictures none{nullptr, nullptr};
    FilterRun run;
    EXPECT_FALSE(BeginFilterRun(none, run));
    EXPECT_EQ(none.destination, nullptr);
    EXPECT_EQ(subhost::totalCalls(), 0);

    struct Case {
        const char* what;
        int sourceDepth, destinationDepth;  // destinationDepth 0: none assigned
        int destinationWidth;
        int failNewPicture, failMemoryLock;  // from 1: which call fails
        int newPictureKind, newPictureDepth;
        bool keepsMade;  // a destination made by the run stays stored
    };
    const Case cases[] = {
        {"source cannot be locked", 32, 0, 4, 0, 1, subhost::kPackedBitmap, 0, false},
        {"source of 24 bits", 24, 0, 4, 0, 0, subhost::kPackedBitmap, 0, false},
        {"host makes no destination", 32, 0, 4, 1, 0, subhost::kPackedBitmap, 0, false},
        {"made destination cannot be locked", 32, 0, 4, 0, 2, subhost::kPackedBitmap, 0, true},
        {"made destination of another kind", 32, 0, 4, 0, 0, subhost::kPrivatePixels, 0, true},
        {"made destination of 24 bits", 32, 0, 4, 0, 0, subhost::kPackedBitmap, 24, true},
        {"assigned destination of 24 bits", 32, 24, 4, 0, 0, subhost::kPackedBitmap, 0, false},
        {"assigned destination of another width", 32, 32, 5, 0, 0, subhost::kPackedBitmap, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Ref source(subhost::makePicture(4, 3, c.sourceDepth));
        Ref assigned;
        if (c.destinationDepth) assigned = Ref(subhost::makePicture(c.destinationWidth, 3, c.destinationDepth));
        FilterPictures pictures{source.get(), assigned.get()};
        subhost::faults().failNewPictureAt = c.failNewPicture ? subhost::callCount("newPicture") + c.failNewPicture : 0;
        subhost::faults().failMemoryLockAt =
            c.failMemoryLock ? subhost::callCount("lockPictureDescription") + c.failMemoryLock : 0;
        subhost::faults().newPictureKind = c.newPictureKind;
        subhost::faults().newPictureDepth = c.newPictureDepth;
        EXPECT_FALSE(BeginFilterRun(pictures, run));
        EXPECT_EQ(subhost::descriptionLocks(source), 0);
        if (c.keepsMade) {
            ASSERT_NE(pictures.destination, nullptr);
            EXPECT_EQ(subhost::descriptionLocks(pictures.destination), 0);
            EXPECT_EQ(subhost::references(pictures.destination), 1);
        } else {
            EXPECT_EQ(pictures.destination, assigned.get());
        }
        if (assigned) {
            EXPECT_EQ(subhost::descriptionLocks(assigned), 0);
        }
        pictures.source = nullptr;
        if (!assigned) CloseFilterPictures(pictures);
        subhost::faults() = subhost::Faults{};
    }
}

}  // namespace
