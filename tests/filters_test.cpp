// The filter classes: the shared frame (pictures, working region, Close, the
// opening steps of a run) and each filter's arithmetic, through the host.
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>

#include "filters/filter_frame.h"
#include "filters/matrix_filter_kernels.h"
#include "filters/sepia_kernels.h"
#include "tests/support.h"

namespace {

using subhost::Ref;

// ---- The frame, called directly ----------------------------------------------------

class FilterFrameTest : public HostTest {};

// Each row goes through ClipFilterBounds and the four edges are compared one by one, so a failure
// names the edge. Two rules decide the result: a Max that is not above its Min is replaced by the
// picture's size, and a larger Max is cut to that size.
TEST_F(FilterFrameTest, RegionClipping) {
    // Min is the first pixel of the region and Max is one past its last, so 10 to 20 covers ten
    // columns.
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
    // The row with Min -5, -3 and Max 0, 0 pins the order of the steps. Min becomes 0 first, then
    // Max 0 is not above 0, so the right edge becomes 100. Comparing Max with the raw -5 would
    // accept it and leave a region of no width.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.minX << "," << c.minY << "," << c.maxX << "," << c.maxY);
        FilterBounds b = ClipFilterBounds(c.minX, c.minY, c.maxX, c.maxY, 100, 50);
        EXPECT_EQ(b.left, c.expected.left);
        EXPECT_EQ(b.top, c.expected.top);
        EXPECT_EQ(b.right, c.expected.right);
        EXPECT_EQ(b.bottom, c.expected.bottom);
        // Since a Max at or below Min falls back to the size, a region is empty just when Min
        // reaches the picture's edge on either axis. Min 120 gives left 120 and right 100, so
        // empty() has to accept left beyond right as well as left equal to right.
        EXPECT_EQ(b.empty(), c.minX >= 100 || c.minY >= 50);
    }
}

TEST_F(FilterFrameTest, RunCreatesAndKeepsTheDestination) {
    Ref source = randomPicture(6, 4, 1);
    // The struct gets the plain handle while the Ref stays the owner of the source. This is why
    // the source field is set to null before CloseFilterPictures is called further down.
    FilterPictures pictures{source.get(), nullptr};
    // Declared outside the block so that the picture can still be examined after the run has gone
    // out of scope and given up its locks.
    HostPicture made = nullptr;
    {
        // With no destination assigned, the constructor makes one of the source's size and stores
        // it in the struct. The locks last as long as this object, hence the inner block.
        FilterRun run(pictures);
        ASSERT_TRUE(run);
        made = pictures.destination;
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
        // Rows are indexed by y and then x, so this pixel is read back below as column 2, row 3.
        // The view writes straight into the picture's memory, with no copying back when the run
        // ends.
        run.destinationView().row(3)[2] = 0x123456;
    }
    EXPECT_EQ(subhost::wordAt(made, 2, 3), 0x123456u);
    EXPECT_EQ(subhost::descriptionLocks(source), 0);
    EXPECT_EQ(subhost::descriptionLocks(made), 0);

    // The second run writes into the same picture.
    {
        FilterRun run(pictures);
        ASSERT_TRUE(run);
        EXPECT_EQ(pictures.destination, made);
        // The count is still 1 from the first run: a destination found in the struct is reused,
        // not replaced.
        EXPECT_EQ(subhost::callCount("newPicture"), 1);
    }

    // A source of another size no longer fits the kept destination.
    Ref wider = randomPicture(7, 4, 2);
    pictures.source = wider;
    // The source is now 7 x 4 and the kept destination 6 x 4. The temporary run is destroyed at
    // the end of the statement, and its refusal leaves the stored destination alone, neither
    // released nor replaced by one that fits.
    EXPECT_FALSE(FilterRun(pictures));
    EXPECT_EQ(pictures.destination, made);
    // ... unless the caller checks sizes itself.
    EXPECT_TRUE(FilterRun(pictures, FilterSizeCheck::CallerChecks));

    // Close releases the destination the run made; the source it does not own here.
    pictures.source = nullptr;
    // The made picture had a reference count of 1, held through the struct, so this release
    // destroys it. The field must also become null, or the second call would release a dead
    // handle.
    CloseFilterPictures(pictures);
    EXPECT_FALSE(subhost::alive(made));
    EXPECT_EQ(pictures.destination, nullptr);
    CloseFilterPictures(pictures);  // nothing left to release
}

// Source and destination may be one picture. It is then locked once for each role, both views show
// the same pixels, and the end of the run has to undo both locks.
TEST_F(FilterFrameTest, SameSizeAndSamePicture) {
    Ref picture = randomPicture(3, 3, 3);
    FilterPictures pictures{picture.get(), picture.get()};
    {
        FilterRun run(pictures);
        ASSERT_TRUE(run);
        EXPECT_EQ(subhost::descriptionLocks(picture), 2);
        EXPECT_EQ(run.sourceView().row(1)[1], run.destinationView().row(1)[1]);
    }
    EXPECT_EQ(subhost::descriptionLocks(picture), 0);
    EXPECT_EQ(subhost::callCount("newPicture"), 0);
}

// Every way the opening steps can fail, with what each leaves in the fields.
TEST_F(FilterFrameTest, OpeningStepFailuresReleaseEveryLock) {
    // No source: nothing asked of the host.
    FilterPictures none{nullptr, nullptr};
    // The missing source has to be noticed before the first host call, which the total of 0
    // proves.
    EXPECT_FALSE(FilterRun(none));
    EXPECT_EQ(none.destination, nullptr);
    EXPECT_EQ(subhost::totalCalls(), 0);

    // One row is one way to fail. The fault numbers count from the start of the run: for locks, 1
    // is the source and 2 is the destination, because the source is locked first.
    struct Case {
        const char* what;
        int sourceDepth, destinationDepth;  // destinationDepth 0: none assigned
        int destinationWidth;
        int failNewPicture, failMemoryLock;  // from 1: which call fails
        int newPictureKind, newPictureDepth;
        bool keepsMade;  // a destination made by the run stays stored
    };
    // keepsMade is true in the rows where the host did deliver a picture and a later step refused
    // it. In the other rows the run fails before a picture is made, or works with an assigned one.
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
        // Without a destination depth the Ref stays empty and the run receives a null destination,
        // so it has to ask the host for one.
        if (c.destinationDepth) assigned = Ref(subhost::makePicture(c.destinationWidth, 3, c.destinationDepth));
        FilterPictures pictures{source.get(), assigned.get()};
        // The fault is set as an absolute call number, and the counters keep running from row to
        // row. Adding the count so far makes it relative: after 3 calls, a value of 1 makes the
        // 4th fail. Zero means no fault.
        subhost::faults().failNewPictureAt = c.failNewPicture ? subhost::callCount("newPicture") + c.failNewPicture : 0;
        subhost::faults().failMemoryLockAt =
            c.failMemoryLock ? subhost::callCount("lockPictureDescription") + c.failMemoryLock : 0;
        subhost::faults().newPictureKind = c.newPictureKind;
        subhost::faults().newPictureDepth = c.newPictureDepth;
        // The run is still in scope while the lock counts are checked below, so a constructor that
        // fails must release its locks itself and cannot leave them to the destructor.
        FilterRun run(pictures);
        EXPECT_FALSE(run);
        EXPECT_EQ(subhost::descriptionLocks(source), 0);
        // A picture that was made but refused stays in the struct with its single reference,
        // unlocked, so that a later Close can release it.
        if (c.keepsMade) {
            ASSERT_NE(pictures.destination, nullptr);
            EXPECT_EQ(subhost::descriptionLocks(pictures.destination), 0);
            EXPECT_EQ(subhost::references(pictures.destination), 1);
        } else {
            // In these rows the field is as it was before the run: null when nothing was assigned,
            // otherwise the assigned picture.
            EXPECT_EQ(pictures.destination, assigned.get());
        }
        if (assigned) {
            EXPECT_EQ(subhost::descriptionLocks(assigned), 0);
        }
        // The source belongs to its Ref, so it is hidden from Close. Close is called just when the
        // destination came from the run; an assigned one is released by its own Ref, and closing
        // it too would release it twice.
        pictures.source = nullptr;
        if (!assigned) CloseFilterPictures(pictures);
        // Faults are global to the simulated host, so they are cleared before the next row creates
        // its pictures.
        subhost::faults() = subhost::Faults{};
    }
}

// ---- The filter classes through the host -----------------------------------------

using subhost::Value;

// The Ref takes over the new instance's reference, so dropping the last Ref runs the filter's
// destructor. Lifecycle relies on this.
Ref newFilter(const char* className) { return Ref(subhost::newInstance(className)); }

// Writes one matrix entry as a script would, as an assignment to a method with arguments. The
// first index is the column and the second the row.
void setMatrix(HostObject filter, int x, int y, subhost::Arg value) {
    subhost::assignMethod(plugin(), filter, "Matrix", {x, y}, value);
}

bool run(HostObject filter) { return subhost::callMethod(plugin(), filter, "Run").boolean(); }

// The picture a filter's DestinationPicture holds, without keeping a reference.
HostPicture destinationOf(HostObject filter) {
    // Reading the property yields a reference of its own, which this Ref gives back on return.
    // Reference counts taken afterwards therefore show what the filter holds, and the returned
    // handle is good only while something else keeps the picture alive.
    Ref destination(subhost::getProperty(filter, "DestinationPicture").object);
    return destination.get();
}

// A way to set up each class so that every pixel it writes becomes `written`.
struct FilterKind {
    const char* className;
    // Makes the output independent of the source by leaving the weights at zero and using constant
    // offsets, so a test can tell a written pixel by its value alone.
    std::function<void(HostObject)> configure;
    uint32_t written;
    int margin;  // the frame inside the region that is read but never written
};

// The matrix filter works on a 5 x 5 neighbourhood, so it needs two pixels on every side, its
// margin of 2. Its weights start at 0 and its scale at 1.0, so a displacement of 7 gives 7 in each
// channel.
const std::vector<FilterKind>& filterKinds() {
    static const std::vector<FilterKind> kinds = {
        {"PictureSepiaQVX",
         [](HostObject f) {
             // With all three factors 0 the grey is 0, and each channel shows just its offset: 1,
             // 2 and 3 make 0x010203.
             for (const char* factor : {"FactorRed", "FactorGreen", "FactorBlue"}) subhost::setProperty(f, factor, 0.0);
             subhost::setProperty(f, "SepiaRed", 1);
             subhost::setProperty(f, "SepiaGreen", 2);
             subhost::setProperty(f, "SepiaBlue", 3);
         },
         0x010203, 0},
        {"PictureMatrixQVX", [](HostObject f) { subhost::setProperty(f, "Displacement", 7); }, 0x070707, 2},
        {"PictureMatrix3DQVX",
         [](HostObject f) {
             // Entries (0,3), (1,3) and (2,3) are constants added to red, green and blue. The
             // colour weights of a new object are 0, so the constants are the whole result.
             setMatrix(f, 0, 3, 1.0);
             setMatrix(f, 1, 3, 2.0);
             setMatrix(f, 2, 3, 3.0);
         },
         0x010203, 0},
    };
    return kinds;
}

class Filters : public HostTest {};

// Which pixels each class writes for a region, and that it leaves all others.
TEST_F(Filters, WorkingRegion) {
    // The expected rectangle is given before the margin is taken off, so one table serves all the
    // filter classes. An empty region is written as four zeros, which no pixel can be inside.
    struct Case {
        int32_t minX, minY, maxX, maxY;
        int32_t left, top, right, bottom;  // the expected written rectangle before any margin
    };
    // A 100 x 30 picture.
    const Case cases[] = {
        {0, 0, 0, 0, 0, 0, 100, 30},          {10, 5, 20, 12, 10, 5, 20, 12},
        {10, 5, 100, 30, 10, 5, 100, 30},     {10, 5, 500, 31, 10, 5, 100, 30},
        {10, 5, 10, 2, 10, 5, 100, 30},       {100, 0, 0, 0, 0, 0, 0, 0},
        {0, 40, 0, 0, 0, 0, 0, 0},            {-7, -3, 20, 12, 0, 0, 20, 12},
        {2147483646, 2147483646, 0, 0, 0, 0, 0, 0},
    };
    for (const FilterKind& kind : filterKinds()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << kind.className << " region " << c.minX << "," << c.minY << ","
                                            << c.maxX << "," << c.maxY);
            Ref source = randomPicture(100, 30, 5);
            Ref destination = randomPicture(100, 30, 6);
            // The destination starts with random content and is saved here, so a write outside the
            // region shows up as a changed pixel.
            std::vector<uint32_t> before = subhost::words(destination);
            Ref filter = newFilter(kind.className);
            kind.configure(filter);
            subhost::setProperty(filter, "SourcePicture", source);
            subhost::setProperty(filter, "DestinationPicture", destination);
            subhost::setProperty(filter, "MinX", c.minX);
            subhost::setProperty(filter, "MinY", c.minY);
            subhost::setProperty(filter, "MaxX", c.maxX);
            subhost::setProperty(filter, "MaxY", c.maxY);
            // An empty region counts as success too: the run returns true and writes nothing.
            ASSERT_TRUE(run(filter));
            std::vector<uint32_t> after = subhost::words(destination);
            int mismatches = 0;
            for (int y = 0; y < 30; ++y)
                for (int x = 0; x < 100; ++x) {
                    // The margin shrinks the rectangle from all four sides. For columns 10 to 20
                    // and a margin of 2, the written columns are 12 to 17.
                    bool inside = x >= c.left + kind.margin && x < c.right - kind.margin &&
                                  y >= c.top + kind.margin && y < c.bottom - kind.margin;
                    uint32_t expected = inside ? kind.written : before[y * 100 + x];
                    // The whole 32-bit word is compared, so byte 3 has to match as well. Every
                    // mismatch is counted but only the first four are reported, which keeps a
                    // broken filter from flooding the log.
                    if (after[y * 100 + x] != expected && ++mismatches < 5)
                        ADD_FAILURE() << "pixel (" << x << ", " << y << ")" << (inside ? " not written" : " written");
                }
            EXPECT_EQ(mismatches, 0);
        }
    }
}

// A run creates the destination and keeps it; another size fails; Close and the
// destructor release each picture once.
TEST_F(Filters, Lifecycle) {
    for (const FilterKind& kind : filterKinds()) {
        SCOPED_TRACE(kind.className);
        Ref filter = newFilter(kind.className);
        kind.configure(filter);
        // The counter runs on through all the classes in this loop, so later checks compare with
        // this starting value.
        const int newPictures = subhost::callCount("newPicture");
        EXPECT_FALSE(run(filter)) << "no source";
        EXPECT_EQ(destinationOf(filter), nullptr);
        EXPECT_EQ(subhost::callCount("newPicture"), newPictures);

        // An 8 x 7 source leaves columns 2 to 5 and rows 2 to 4 to be written with a margin of 2,
        // so pixel (3, 3) is written by every class.
        Ref source = randomPicture(8, 7, 1);
        subhost::setProperty(filter, "SourcePicture", source);
        ASSERT_TRUE(run(filter));
        HostPicture made = destinationOf(filter);
        ASSERT_NE(made, nullptr);
        // The single reference is the filter's own, since destinationOf gave its reference back.
        EXPECT_EQ(subhost::references(made), 1);
        EXPECT_EQ(subhost::pictureInfo(made).width, 8);
        EXPECT_EQ(subhost::pictureInfo(made).height, 7);
        EXPECT_EQ(subhost::wordAt(made, 3, 3), kind.written);

        // Overwriting the pixel forces the second run to prove that it writes. Otherwise the value
        // left by the first run would satisfy the check.
        subhost::setWord(made, 3, 3, 0xABCDEF);
        ASSERT_TRUE(run(filter));
        EXPECT_EQ(destinationOf(filter), made);
        EXPECT_EQ(subhost::wordAt(made, 3, 3), kind.written) << "the second run writes into the same picture";
        EXPECT_EQ(subhost::callCount("newPicture"), newPictures + 1);

        // One row fewer than the kept destination is enough for the run to be refused, and the
        // comparison below shows that it is refused before any pixel is written.
        Ref other = randomPicture(8, 6, 2);
        subhost::setProperty(filter, "SourcePicture", other);
        std::vector<uint32_t> kept = subhost::words(made);
        EXPECT_FALSE(run(filter));
        EXPECT_EQ(subhost::words(made), kept);

        // Close gives up both pictures. The made one had no other owner and dies, while the
        // assigned source falls back to the test's reference.
        subhost::callMethod(plugin(), filter, "Close");
        EXPECT_FALSE(subhost::alive(made));
        EXPECT_EQ(subhost::references(other), 1) << "only the test's reference is left";
        EXPECT_EQ(destinationOf(filter), nullptr);
        // A second Close finds both fields empty and must release nothing, and a run after it
        // fails for want of a source.
        subhost::callMethod(plugin(), filter, "Close");
        EXPECT_FALSE(run(filter)) << "closed: no source";

        // The destructor releases what is held, once.
        subhost::setProperty(filter, "SourcePicture", other);
        // The filter can be used again after Close. The count of 2 is the test's reference plus
        // this new one, which also shows that the reference held while this picture was the source
        // is gone.
        subhost::setProperty(filter, "DestinationPicture", source);
        EXPECT_EQ(subhost::references(source), 2);
        // Dropping the last reference destroys the filter without a Close, so its destructor has
        // to release both pictures.
        filter = Ref();
        EXPECT_EQ(subhost::references(source), 1);
        EXPECT_EQ(subhost::references(other), 1);
    }
}

// Every picture a run locks or makes, failing in turn: false, no lock held, and
// the picture the run made (if any) released with the object.
TEST_F(Filters, FaultsLeaveNothingLockedOrLeaked) {
    struct Fault {
        const char* what;
        int newPicture, memoryLock, kind, depth;
        bool sourceDepth24;
    };
    // The same kinds of failure as in the frame's own test, now reached through each class's Run,
    // so that a class which ignored a failed run would be caught.
    const Fault faults[] = {
        {"no new picture", 1, 0, subhost::kPackedBitmap, 0, false},
        {"source lock", 0, 1, subhost::kPackedBitmap, 0, false},
        {"destination lock", 0, 2, subhost::kPackedBitmap, 0, false},
        {"destination of another kind", 0, 0, subhost::kPrivatePixels, 0, false},
        {"destination of 24 bits", 0, 0, subhost::kPackedBitmap, 24, false},
        {"source of 24 bits", 0, 0, subhost::kPackedBitmap, 0, true},
    };
    for (const FilterKind& kind : filterKinds()) {
        for (const Fault& f : faults) {
            SCOPED_TRACE(testing::Message() << kind.className << ": " << f.what);
            Ref source(subhost::makePicture(6, 6, f.sourceDepth24 ? 24 : 32));
            Ref filter = newFilter(kind.className);
            kind.configure(filter);
            subhost::setProperty(filter, "SourcePicture", source);
            // Taken after the pictures and the filter have been set up, so that the numbers count
            // calls made by the run alone.
            subhost::faults().failNewPictureAt = f.newPicture ? subhost::callCount("newPicture") + f.newPicture : 0;
            subhost::faults().failMemoryLockAt =
                f.memoryLock ? subhost::callCount("lockPictureDescription") + f.memoryLock : 0;
            subhost::faults().newPictureKind = f.kind;
            subhost::faults().newPictureDepth = f.depth;
            EXPECT_FALSE(run(filter));
            EXPECT_EQ(subhost::descriptionLocks(source), 0);
            // After some faults the filter still holds a picture it made, after others it holds
            // none. When there is one, it must not be left locked.
            if (HostPicture made = destinationOf(filter)) {
                EXPECT_EQ(subhost::descriptionLocks(made), 0);
            }
            // Cleared while the filter still exists, so its destructor and the next round work
            // with a host that behaves normally.
            subhost::faults() = subhost::Faults{};
            // The audit after the test finds whatever the destructor failed to release.
        }
    }
}

// One picture as source and destination: no read outside it, and the result
// follows the order of reading and writing.
TEST_F(Filters, SamePictureAsSourceAndDestination) {
    for (const FilterKind& kind : filterKinds()) {
        SCOPED_TRACE(kind.className);
        // In a 9 x 8 picture the part inside a margin of 2 is columns 2 to 6 and rows 2 to 5,
        // which contains the pixel checked below.
        Ref picture = randomPicture(9, 8, 3);
        Ref filter = newFilter(kind.className);
        kind.configure(filter);
        subhost::setProperty(filter, "SourcePicture", picture);
        subhost::setProperty(filter, "DestinationPicture", picture);
        ASSERT_TRUE(run(filter));
        EXPECT_EQ(subhost::wordAt(picture, 4, 4), kind.written);
    }
    // The matrix filter reads rows it has already written: taking the pixel above
    // carries the row above the written part down through every written row.
    Ref picture = randomPicture(9, 8, 4);
    std::vector<uint32_t> before = subhost::words(picture);
    Ref filter = newFilter("PictureMatrixQVX");
    // The centre of the neighbourhood is (2, 2), so a weight of 1 at (2, 1) takes the pixel
    // directly above.
    setMatrix(filter, 2, 1, 1);
    subhost::setProperty(filter, "SourcePicture", picture);
    subhost::setProperty(filter, "DestinationPicture", picture);
    ASSERT_TRUE(run(filter));
    // Row 2 becomes a copy of row 1, row 3 then copies the new row 2, and so on to row 5, so all
    // four rows hold row 1. A filter that kept a copy of its source rows would give row 3 the old
    // row 2. The mask is there because byte 3 is cleared on writing.
    for (int y = 2; y < 6; ++y)
        for (int x = 2; x < 7; ++x)
            EXPECT_EQ(subhost::wordAt(picture, x, y), before[1 * 9 + x] & 0xFFFFFF) << x << "," << y;
}

// ---- Each class's arithmetic ----------------------------------------------------------

// Runs `filter` over `pixels` (one row, or rows of `width`) into a destination
// prefilled with `prefill`, and returns what the destination then holds.
std::vector<uint32_t> runOver(HostObject filter, int width, const std::vector<uint32_t>& pixels, uint32_t prefill,
                              const char* method = "Run", const std::vector<subhost::Arg>& args = {}) {
    // The pixel count has to be a multiple of the width, since the division drops any remainder:
    // 25 pixels at width 5 give 5 rows.
    int height = static_cast<int>(pixels.size()) / width;
    Ref source = pictureOf(width, height, pixels);
    Ref destination = pictureOf(width, height, std::vector<uint32_t>(pixels.size(), prefill));
    subhost::setProperty(filter, "SourcePicture", source);
    subhost::setProperty(filter, "DestinationPicture", destination);
    EXPECT_TRUE(subhost::callMethod(plugin(), filter, method, args).boolean());
    std::vector<uint32_t> result = subhost::words(destination);
    // Closing lets go of both pictures, so the same filter can be passed in again with pictures of
    // another size.
    subhost::callMethod(plugin(), filter, "Close");
    return result;
}

// A weight is the factor times 1024 with the fraction dropped: 0.299 gives 306.176 and so 306, and
// 0.114 gives 116.736 and so 116. Values beyond the 32-bit range stop at its ends and a NaN
// becomes 0, because converting such a double directly to an integer is undefined in C++.
TEST_F(Filters, SepiaWeights) {
    EXPECT_EQ(SepiaWeight(0.299), 306);
    EXPECT_EQ(SepiaWeight(0.587), 601);
    EXPECT_EQ(SepiaWeight(0.114), 116);
    EXPECT_EQ(SepiaWeight(-0.0009), 0) << "toward zero";
    EXPECT_EQ(SepiaWeight(-1.0), -1024);
    EXPECT_EQ(SepiaWeight(1e12), INT32_MAX);
    EXPECT_EQ(SepiaWeight(-1e300), INT32_MIN);
    EXPECT_EQ(SepiaWeight(std::numeric_limits<double>::quiet_NaN()), 0);

    Ref filter = newFilter("PictureSepiaQVX");
    EXPECT_EQ(subhost::getProperty(filter, "FactorRed").real, 0.299);
    EXPECT_EQ(subhost::getProperty(filter, "FactorGreen").real, 0.587);
    EXPECT_EQ(subhost::getProperty(filter, "FactorBlue").real, 0.114);
    // Changing one factor must leave the other two at their defaults, which would fail if two
    // properties shared a field.
    subhost::setProperty(filter, "FactorGreen", 0.5);
    EXPECT_EQ(subhost::getProperty(filter, "FactorGreen").real, 0.5);
    EXPECT_EQ(subhost::getProperty(filter, "FactorRed").real, 0.299);
    EXPECT_EQ(subhost::getProperty(filter, "FactorBlue").real, 0.114);
}

// The grey is the weighted sum divided by 1024 and truncated; each offset is then added and the
// result clamped to 0..255. For 0x6496C8 the default weights give 30600 + 90150 + 23200 = 143950,
// so the grey is 140, and offsets 40, 20 and -20 give 180, 160 and 120, or 0xB4A078.
TEST_F(Filters, SepiaTone) {
    const double kDefault = -999;  // leave the weight as the constructor set it
    struct Case {
        const char* what;
        double red, green, blue;        // weights
        int32_t sepiaRed, sepiaGreen, sepiaBlue;
        std::vector<uint32_t> in, out;
    };
    const int32_t kMax = INT32_MAX, kMin = INT32_MIN;
    // The default weights add up to 1023, not 1024, so white becomes 254. For 0x000101 with blue
    // at -1.0 the sum is 601 - 1024 = -423, which divides to 0, and the offset of 1 gives red 1. A
    // right shift would round down to -1 and give 0. A negative grey is not clamped before the
    // offset: -82 + 100 leaves 18, or 0x12.
    const Case cases[] = {
        {"defaults: white to 254, black stays", kDefault, kDefault, kDefault, 0, 0, 0,
         {0xFFFFFFFF, 0xFF000000, 0x00FFFFFF}, {0x00FEFEFE, 0, 0x00FEFEFE}},
        {"offsets tint the grey", kDefault, kDefault, kDefault, 40, 20, -20, {0x006496C8}, {0x00B4A078}},
        {"offsets clamp", kDefault, kDefault, kDefault, 300, 0, -300, {0x006496C8, 0}, {0x00FF8C00, 0x00FF0000}},
        {"red weight 1 copies red", 1.0, 0.0, 0.0, 0, 0, 0, {0x556496C8, 0x00FF0001}, {0x00646464, 0x00FFFFFF}},
        {"green weight 0.5 is 512", kDefault, 0.5, kDefault, 0, 0, 0, {0x006496C8}, {0x007F7F7F}},
        {"a negative grey truncates toward zero", kDefault, kDefault, -1.0, 1, 0, 0, {0x00000101}, {0x00010000}},
        {"a negative grey with offsets", kDefault, kDefault, -1.0, 100, 0, 0, {0x006496C8}, {0x00120000}},
        {"weights and offsets beyond 32-bit sums", 1e12, -1e12, 1e300, kMax, kMin, 0,
         {0x00FF0000, 0x0000FF00, 0x00FFFFFF}, {0x00FF00FF, 0x00FF0000, 0x00FF00FF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new filter for each case, so that a weight left alone really has the constructor's
        // value.
        Ref filter = newFilter("PictureSepiaQVX");
        if (c.red != kDefault) subhost::setProperty(filter, "FactorRed", c.red);
        if (c.green != kDefault) subhost::setProperty(filter, "FactorGreen", c.green);
        if (c.blue != kDefault) subhost::setProperty(filter, "FactorBlue", c.blue);
        subhost::setProperty(filter, "SepiaRed", c.sepiaRed);
        subhost::setProperty(filter, "SepiaGreen", c.sepiaGreen);
        subhost::setProperty(filter, "SepiaBlue", c.sepiaBlue);
        // The pixels form a single row and no margin is kept, so each one is written. The expected
        // words have byte 3 at 0 although the prefill has 0xEE there.
        EXPECT_EQ(runOver(filter, static_cast<int>(c.in.size()), c.in, 0xEEEEEEEE), c.out);
    }
}

// A 5 x 5 picture whose pixel (k, j) has red k + 5j, green 10 and blue 200, so
// that the one written pixel, the centre, shows which neighbours were summed.
std::vector<uint32_t> numberedNeighbourhood() {
    std::vector<uint32_t> pixels;
    // Rows are the outer loop, so pixel (k, j) lands at index k + 5j, the same number as its red
    // value. The centre has red 12, or 0x0C, and its right neighbour 13.
    for (uint32_t j = 0; j < 5; ++j)
        for (uint32_t k = 0; k < 5; ++k) pixels.push_back(0xFF000000 | (k + 5 * j) << 16 | 10 << 8 | 200);
    return pixels;
}

// Each channel is the sum of weight times neighbour, plus the displacement, times the scale,
// truncated toward zero and clamped to 0..255. With all weights 1 the red values 0 to 24 add up to
// 300 and clamp to 255, green gives 250 and blue 5000. A scale of 0.04 turns these sums into 12,
// 10 and 200.
TEST_F(Filters, MatrixFilterArithmetic) {
    struct Entry {
        int x, y, weight;
    };
    struct Case {
        const char* what;
        int32_t everywhere;  // every entry, before `entries`
        std::vector<Entry> entries;
        int32_t displacement;
        double scale;
        uint32_t centre;  // the flat colour of every pixel, or 0 for the numbered neighbourhood
        uint32_t expected;
    };
    const int32_t kMax = INT32_MAX, kMin = INT32_MIN;
    // Entries of 255 or more contribute nothing instead of weighing heavily. With such a centre,
    // green is 24 x 10 = 240, or 0xF0, where all ones gave 250. This is why 254 is the weight used
    // to push a sum upward past 32 bits.
    const Case cases[] = {
        {"a new object writes black", 0, {}, 0, 1.0, 0, 0x00000000},
        {"1 at the centre copies", 0, {{2, 2, 1}}, 0, 1.0, 0, 0x000C0AC8},
        {"no mirroring: the right neighbour", 0, {{3, 2, 1}}, 0, 1.0, 0, 0x000D0AC8},
        {"no mirroring: two rows above", 0, {{2, 0, 1}}, 0, 1.0, 0, 0x00020AC8},
        {"all ones: the clamped sum", 1, {}, 0, 1.0, 0, 0x00FFFAFF},
        {"all ones scaled by 0.04: the mean", 1, {}, 0, 0.04, 0, 0x000C0AC8},
        {"255 leaves the centre out", 1, {{2, 2, 255}}, 0, 1.0, 0, 0x00FFF0FF},
        {"entries above 255 too", 1, {{2, 2, 1000}}, 0, 1.0, 0, 0x00FFF0FF},
        {"displacement alone", 0, {}, 128, 1.0, 0, 0x00808080},
        {"a negative sum is 0", 0, {{2, 2, 1}, {3, 2, -1}}, 0, 1.0, 0, 0x00000000},
        {"scale 0.5 of 3 is 1", 0, {}, 3, 0.5, 0, 0x00010101},
        {"scale 0.5 of -3 is -1, clamped", 0, {}, -3, 0.5, 0, 0x00000000},
        {"edge detector on a flat area", -1, {{2, 2, 24}}, 0, 1.0, 0x405060, 0x00000000},
        {"edge detector displaced", -1, {{2, 2, 24}}, 128, 1.0, 0x405060, 0x00808080},
        {"sums beyond 32 bits clamp high", 254, {}, kMax, 1.0, 0, 0x00FFFFFF},
        {"sums beyond 32 bits clamp low", kMin, {}, 0, 1.0, 0, 0x00000000},
        {"scaled sums beyond 32 bits", kMin, {}, kMin, 1e300, 0, 0x00000000},
        {"a scale that is not a number writes 0", 1, {}, 0, std::numeric_limits<double>::quiet_NaN(), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Ref filter = newFilter("PictureMatrixQVX");
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 5; ++x) setMatrix(filter, x, y, c.everywhere);
        // Applied after the fill, so that a listed entry replaces the common value.
        for (const Entry& e : c.entries) setMatrix(filter, e.x, e.y, e.weight);
        subhost::setProperty(filter, "Displacement", c.displacement);
        // The property is left alone for 1.0, so those cases also check the constructor's default
        // scale. A NaN is not equal to 1.0 and is therefore set.
        if (!(c.scale == 1.0)) subhost::setProperty(filter, "ScaleFactor", c.scale);
        std::vector<uint32_t> source = c.centre ? std::vector<uint32_t>(25, c.centre) : numberedNeighbourhood();
        std::vector<uint32_t> result = runOver(filter, 5, source, 0xEEEEEEEE);
        // Index 12 is column 2 of row 2, the one pixel with two neighbours on every side. The
        // other 24 must keep the prefill.
        for (int i = 0; i < 25; ++i) EXPECT_EQ(result[i], i == 12 ? c.expected : 0xEEEEEEEE) << "pixel " << i;
    }
}

// With one channel selected just that byte changes, so the prefill 0xEE112233 becomes 0xEE110A33
// for green. With two or three the whole word is rebuilt and byte 3 becomes 0, while a colour that
// was not selected is carried over from the destination.
TEST_F(Filters, MatrixFilterChannelsAndSmallPictures) {
    struct Case {
        bool red, green, blue;
        uint32_t expected;  // over 0xEE112233
    };
    const Case cases[] = {
        {false, true, false, 0xEE110A33},  // one channel: only its byte
        {true, false, true, 0x000C22C8},   // two: the third colour kept, byte 3 cleared
        {true, true, true, 0x000C0AC8},
        {false, false, true, 0xEE1122C8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.red << c.green << c.blue);
        Ref filter = newFilter("PictureMatrixQVX");
        setMatrix(filter, 2, 2, 1);
        std::vector<uint32_t> result =
            runOver(filter, 5, numberedNeighbourhood(), 0xEE112233, "RunRGB", {c.red, c.green, c.blue});
        EXPECT_EQ(result[12], c.expected);
        // The centre's left neighbour lies in the margin and keeps its whole word, byte 3
        // included.
        EXPECT_EQ(result[11], 0xEE112233u);
    }

    // No channel: false before anything is made or locked.
    Ref filter = newFilter("PictureMatrixQVX");
    Ref source = randomPicture(6, 6, 1);
    subhost::setProperty(filter, "SourcePicture", source);
    // Taken after the source has been assigned, so that the refused call has to add nothing at all
    // to the total.
    const int calls = subhost::totalCalls();
    EXPECT_FALSE(subhost::callMethod(plugin(), filter, "RunRGB", {false, false, false}).boolean());
    EXPECT_EQ(subhost::totalCalls(), calls) << "nothing asked of the host";
    EXPECT_EQ(destinationOf(filter), nullptr);

    // No inner part in a picture under five pixels wide or high.
    for (int size : {1, 4}) {
        std::vector<uint32_t> pixels(static_cast<std::size_t>(size) * 9, 0x00FFFFFF);
        EXPECT_EQ(runOver(filter, size, pixels, 0xEEEEEEEE), std::vector<uint32_t>(pixels.size(), 0xEEEEEEEE));
        EXPECT_EQ(runOver(filter, 9, pixels, 0xEEEEEEEE), std::vector<uint32_t>(pixels.size(), 0xEEEEEEEE));
    }
}

// A Slot passes a raw 32-bit argument. 0x100 and 0x80000000 are not zero as whole words but their
// low byte is, so they count as false, while 0xFFFFFF01 counts as true. Testing whole words would
// select all three channels and give 0x000C0AC8.
TEST_F(Filters, RunRGBReadsOnlyTheLowByteOfEachBooleanSlot) {
    using subhost::Slot;
    // Green alone, with bits above the low byte set in every slot.
    Ref filter = newFilter("PictureMatrixQVX");
    setMatrix(filter, 2, 2, 1);
    std::vector<uint32_t> result = runOver(filter, 5, numberedNeighbourhood(), 0xEE112233, "RunRGB",
                                           {Slot{0x100}, Slot{0xFFFFFF01}, Slot{0x80000000}});
    EXPECT_EQ(result[12], 0xEE110A33u) << "as RunRGB(false, true, false)";

    // Slots whose low bytes are all 0 are three falses: refused before anything is made.
    Ref source = randomPicture(6, 6, 1);
    subhost::setProperty(filter, "SourcePicture", source);
    const int calls = subhost::totalCalls();
    EXPECT_FALSE(
        subhost::callMethod(plugin(), filter, "RunRGB", {Slot{0x100}, Slot{0xFF00}, Slot{0xFFFFFF00}}).boolean());
    EXPECT_EQ(subhost::totalCalls(), calls);
    subhost::callMethod(plugin(), filter, "Close");
}

// The first written pixel of a region, and the neighbourhood it is summed from.
TEST_F(Filters, MatrixFilterRegionNeighbourhood) {
    // Max is left at 0, so the region runs from (10, 20) to the far corner of the 30 x 30 picture.
    Ref source = randomPicture(30, 30, 9);
    Ref filter = newFilter("PictureMatrixQVX");
    setMatrix(filter, 0, 0, 1);  // the top-left corner of the neighbourhood
    subhost::setProperty(filter, "SourcePicture", source);
    subhost::setProperty(filter, "MinX", 10);
    subhost::setProperty(filter, "MinY", 20);
    ASSERT_TRUE(run(filter));
    HostPicture made = destinationOf(filter);
    // The region starts at (10, 20) and the margin moves the first written pixel to (12, 22). Its
    // top-left neighbour, two columns and two rows back, is the region's own first pixel.
    EXPECT_EQ(subhost::wordAt(made, 12, 22), subhost::wordAt(source, 10, 20) & 0xFFFFFF);
    // The last written pixel is 30 - 2 - 1 = 27 on both axes, and it reads from 25.
    EXPECT_EQ(subhost::wordAt(made, 27, 27), subhost::wordAt(source, 25, 25) & 0xFFFFFF);
}

// Indexes outside 0..4, negative ones included, read as 0 and ignore writes.
TEST_F(Filters, MatrixAccessors) {
    for (const char* className : {"PictureMatrixQVX", "PictureMatrix3DQVX"}) {
        SCOPED_TRACE(className);
        Ref filter = newFilter(className);
        // One class stores integers and the other doubles, so the two helpers below choose the
        // type to pass and the field to read.
        bool integer = std::strcmp(className, "PictureMatrixQVX") == 0;
        // The added 0.5 shows that the class with doubles keeps fractions.
        auto set = [&](int x, int y, int v) {
            if (integer)
                setMatrix(filter, x, y, v);
            else
                setMatrix(filter, x, y, v + 0.5);
        };
        auto get = [&](int x, int y) {
            Value v = subhost::callMethod(plugin(), filter, "Matrix", {x, y});
            return integer ? static_cast<double>(v.integer) : v.real;
        };
        // Every entry gets a value of its own, with (3, 2) holding 23, so swapped indexes or two
        // entries sharing a place would be noticed.
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 5; ++x) set(x, y, 10 * y + x);
        // The two indexes have to be checked separately. In a flat array of x + 5y, the pair (5,
        // 0) would land on (0, 1), which is inside the array but belongs to another entry.
        for (auto [x, y] : std::vector<std::pair<int, int>>{{5, 0}, {0, 5}, {-1, 0}, {0, -1}, {INT32_MIN, 2}}) {
            set(x, y, 99);
            EXPECT_EQ(get(x, y), 0.0) << x << "," << y;
        }
        // Everything is read again after the ignored writes, to show that no 99 ended up in a
        // valid entry.
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 5; ++x) EXPECT_EQ(get(x, y), (10 * y + x) + (integer ? 0.0 : 0.5)) << x << "," << y;
    }
    Ref filter = newFilter("PictureMatrixQVX");
    EXPECT_EQ(subhost::getProperty(filter, "ScaleFactor").real, 1.0);
    subhost::setProperty(filter, "ScaleFactor", -0.25);
    EXPECT_EQ(subhost::getProperty(filter, "ScaleFactor").real, -0.25);
}

// The second index selects the output channel and the first the input, so (1, 0) is the share of
// green in red. Entries (3, y) and (y, 3) both add a constant to output y. The result is truncated
// and clamped to 0..255.
TEST_F(Filters, ColourMatrix) {
    struct Entry {
        int x, y;
        double value;
    };
    const std::vector<Entry> identity = {{0, 0, 1.0}, {1, 1, 1.0}, {2, 2, 1.0}};
    // Returns a longer copy and leaves the identity list as it is, so the cases can each extend
    // it.
    auto with = [&](std::vector<Entry> more) {
        std::vector<Entry> all = identity;
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    struct Case {
        const char* what;
        std::vector<Entry> entries;
        std::vector<uint32_t> expected;
    };
    // Black with a spare byte, white, (100, 10, 200), (1, 2, 3).
    const std::vector<uint32_t> in = {0xFF000000, 0x12FFFFFF, 0x00640AC8, 0xAB010203};
    // Inversion takes (100, 10, 200) to 155, 245 and 55, or 0x9BF537. Half of 255 is 127.5 and
    // truncates to 0x7F. In the last case 255 x 1e308 overflows to infinity, which has to clamp to
    // 255, and to 0 when negative, because converting it to an integer unclamped is undefined.
    const Case cases[] = {
        {"a new object writes black", {}, {0, 0, 0, 0}},
        {"identity copies colours, clears byte 3", identity, {0, 0xFFFFFF, 0x640AC8, 0x010203}},
        {"inversion",
         {{0, 0, -1.0}, {1, 1, -1.0}, {2, 2, -1.0}, {0, 3, 255.0}, {1, 3, 255.0}, {2, 3, 255.0}},
         {0xFFFFFF, 0, 0x9BF537, 0xFEFDFC}},
        {"input offset on red, clamped", with({{3, 0, 10.0}}), {0x0A0000, 0xFFFFFF, 0x6E0AC8, 0x0B0203}},
        {"half of red, truncated", {{0, 0, 0.5}}, {0, 0x7F0000, 0x320000, 0}},
        {"weight of green in red, not transposed", {{1, 0, 1.0}}, {0, 0xFF0000, 0x0A0000, 0x020000}},
        {"over 255 and under 0 clamp", {{0, 0, 2.0}, {1, 1, 2.0}, {2, 2, 2.0}, {2, 3, -300.0}},
         {0, 0xFFFFD2, 0xC81464, 0x020400}},
        {"unused entries change nothing", with({{3, 3, 77.0}, {4, 0, 77.0}, {0, 4, 77.0}, {4, 4, 77.0}}),
         {0, 0xFFFFFF, 0x640AC8, 0x010203}},
        {"weights beyond any channel", {{0, 0, 1e308}, {1, 0, 1e308}, {2, 1, -1e308}},
         {0, 0xFF0000, 0xFF0000, 0xFF0000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Ref filter = newFilter("PictureMatrix3DQVX");
        for (const Entry& e : c.entries) setMatrix(filter, e.x, e.y, e.value);
        EXPECT_EQ(runOver(filter, 4, in, 0xEEEEEEEE), c.expected);
    }
}

// The sum is grouped from the left, ((R * M(0,y) + G * M(1,y)) + B * M(2,y)) + M(3,y):
// grouped otherwise, this red comes out as 109.99999999999999 and truncates to 109.
TEST_F(Filters, ColourMatrixAddsFromTheLeft) {
    // The pixel is red 2, green 196 and blue 66, so the terms are 1.8, 68.6 and 39.6. Added in the
    // stated order they reach 110, or 0x6E.
    Ref filter = newFilter("PictureMatrix3DQVX");
    setMatrix(filter, 0, 0, 0.9);
    setMatrix(filter, 1, 0, 0.35);
    setMatrix(filter, 2, 0, 0.6);
    EXPECT_EQ(runOver(filter, 1, {0x02C442}, 0xEEEEEEEE), std::vector<uint32_t>{0x6E0000});
}

// The 32-bit sums of the fast matrix kernel against the 64-bit reference, over
// random pictures, regions, channels, scales and weights up to the edge where
// 32-bit sums stop being safe (and past it, where the fast kernel falls back).
TEST_F(Filters, MatrixFilterFastMatchesReference) {
    // A fixed seed, so that a failing case number can be run again with the same generator
    // sequence.
    uint32_t state = 12345;
    // A xorshift generator. Its state must not be 0, since shifts and exclusive ors of 0 stay 0.
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    int fittingCases = 0;
    for (int i = 0; i < 60; ++i) {
        SCOPED_TRACE(testing::Message() << "case " << i);
        // Widths run from 5 to 16 and heights from 5 to 13, so the whole picture always has at
        // least one pixel with a complete neighbourhood.
        const int32_t width = 5 + static_cast<int32_t>(next() % 12), height = 5 + static_cast<int32_t>(next() % 9);
        std::vector<uint32_t> source(static_cast<std::size_t>(width) * height), prefill(source.size());
        for (uint32_t& p : source) p = next();
        for (uint32_t& p : prefill) p = next();
        // Weight sizes: small, near the largest that keeps 25 of them in 32 bits, any.
        const int64_t limits[] = {300, INT32_MAX / (255 * 25), INT32_MAX};
        const int64_t limit = limits[i % 3];
        int32_t weights[kMatrixEntries];
        for (int32_t& w : weights) {
            // Computed in 64 bits, because 2 * limit + 1 does not fit in a signed 32-bit integer
            // for the largest limit. The result lies between -limit and limit.
            int64_t v = static_cast<int64_t>(next() % (2 * limit + 1)) - limit;
            // About one weight in seven becomes 255 to 1254, so that both kernels are also
            // compared on entries that are left out of the sum.
            w = next() % 7 == 0 ? 255 + static_cast<int32_t>(next() % 1000) : static_cast<int32_t>(v);
        }
        const double scales[] = {1.0, 0.04, -0.5, 3.75};
        // Values 1 to 7, one bit for each channel, so at least one channel is selected. RunRGB
        // refuses an empty selection before any pixel work.
        uint32_t channels = 1 + next() % 7;
        MatrixFilter filter{weights, static_cast<int32_t>(next() % 2001) - 1000, scales[next() % 4],
                            (channels & 4) != 0, (channels & 2) != 0, (channels & 1) != 0};
        fittingCases += MatrixFitsInt32(filter);
        // Min may start below 0 and Max may pass the picture's size or be 0, so the clipping rules
        // are used here as well and the regions vary from the whole picture to very small ones.
        FilterBounds bounds = ClipFilterBounds(static_cast<int32_t>(next() % 3) - 1, static_cast<int32_t>(next() % 3),
                                               static_cast<int32_t>(next() % (width + 2)),
                                               static_cast<int32_t>(next() % (height + 2)), width, height);
        // Both kernels start from the same random content and whole buffers are compared, so a
        // stray write by one of them counts as a difference too.
        std::vector<uint32_t> reference = prefill, fast = prefill;
        auto view = [&](std::vector<uint32_t>& pixels) {
            // The rows lie one after another without padding, so the step from row to row is four
            // bytes for each pixel of width.
            return PixelView{reinterpret_cast<uint8_t*>(pixels.data()), width * 4, width, height};
        };
        MatrixFilter_ref(view(source), view(reference), bounds, filter);
        MatrixFilter_int32(view(source), view(fast), bounds, filter);
        EXPECT_EQ(fast, reference);
    }
    // Twenty of the sixty cases use the small limit, so a count above 20 can be reached only if
    // some cases with larger weights fit as well. Without this check the comparison could pass
    // while the fast kernel kept falling back.
    EXPECT_GT(fittingCases, 20) << "most cases must take the 32-bit path";
}

}  // namespace
