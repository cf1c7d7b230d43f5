// Locked pixel access, new pictures, and the two methods that turn any picture
// into a 32-bit one.
#include <cstring>

#include "pixels/locked_picture.h"
#include "tests/support.h"

namespace {

using subhost::Ref;

// Tests that reach a picture's pixels through a record: one function locks an existing picture
// into it, another creates a picture and locks it, and a matching unlock or discard ends the
// access and empties the record. The tests follow the host's lock counts, reference counts and
// call counts along with the pixel values, so a lock or reference left behind shows even when the
// result is right. The later tests call two picture methods through the host, and the helpers
// between them build sources of several depths and read colours back independently of depth.
class Pixels : public HostTest {};

struct StrideCase {
    int depth, width, rowBytes;
};

TEST_F(Pixels, RowStrideAndAddressing) {
    // Rows are padded to a multiple of 4 bytes. At 24 bits, width 3 needs 9 bytes and takes 12,
    // width 4 needs exactly 12, and width 5 needs 15 and takes 16. At 32 bits there is never any
    // padding.
    const StrideCase cases[] = {{32, 3, 12}, {32, 4, 16}, {32, 5, 20}, {24, 3, 12}, {24, 4, 12},
                                {24, 5, 16}, {8, 3, 4},   {8, 4, 4},   {8, 5, 8}};
    for (const StrideCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.depth << " bits, width " << c.width);
        Ref picture(subhost::makePicture(c.width, 3, c.depth));
        for (bool topRowFirst : {false, true}) {
            LockedPicture record;
            ASSERT_TRUE(LockPicture(record, picture, topRowFirst));
            EXPECT_EQ(record.rowBytes, c.rowBytes);
            EXPECT_EQ(record.bitsPerPixel, c.depth);
            EXPECT_EQ(record.width, c.width);
            EXPECT_EQ(record.height, 3);
            EXPECT_EQ(record.picture, picture.get());
            EXPECT_EQ(subhost::descriptionLocks(picture), 1);
            // The bottom row comes first in memory, so the top row of a picture 3 high starts 2
            // strides above the lowest address. The stride itself stays positive in both orders.
            EXPECT_EQ(record.firstRow, topRowFirst ? record.pixels + 2 * c.rowBytes : record.pixels);
            UnlockPicture(record);
            EXPECT_EQ(record.picture, nullptr);
            EXPECT_EQ(subhost::descriptionLocks(picture), 0);
        }
    }
}

TEST_F(Pixels, TopRowFirstStartsAtTheTopLeftOnScreen) {
    // Top-left red, top-right green, bottom-left blue, bottom-right white.
    Ref picture = pictureOf(2, 2, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF});
    LockedPicture record;
    ASSERT_TRUE(LockPicture(record, picture, true));
    uint32_t word;
    std::memcpy(&word, record.firstRow, 4);
    EXPECT_EQ(word & 0xFFFFFF, 0xFF0000u);
    // Going down the screen means going back in memory, hence the subtraction. The 4 added bytes
    // step over one 32-bit pixel.
    std::memcpy(&word, record.firstRow - record.rowBytes + 4, 4);  // row 1 from the top, pixel 1
    EXPECT_EQ(word & 0xFFFFFF, 0xFFFFFFu);
    UnlockPicture(record);

    ASSERT_TRUE(LockPicture(record, picture, false));
    std::memcpy(&word, record.firstRow, 4);
    EXPECT_EQ(word & 0xFFFFFF, 0x0000FFu) << "memory order starts at the bottom-left";
    UnlockPicture(record);

    // With a height of 1 the top row is also the bottom one, so the offset of height - 1 rows is 0
    // and both orders start at the same address.
    Ref oneRow(subhost::makePicture(4, 1));
    ASSERT_TRUE(LockPicture(record, oneRow, true));
    EXPECT_EQ(record.firstRow, record.pixels);
    UnlockPicture(record);
}

TEST_F(Pixels, UnlockWithoutLockOrTwiceMakesNoHostCall) {
    Ref picture(subhost::makePicture(2, 2));
    LockedPicture record;
    ASSERT_TRUE(LockPicture(record, picture, false));
    UnlockPicture(record);
    // The count is taken after the first, real unlock. That unlock set the record's picture to
    // null, which makes the second one a no-op, just like unlocking a record that was zeroed and
    // never locked.
    int calls = subhost::totalCalls();
    UnlockPicture(record);
    LockedPicture never{};
    UnlockPicture(never);
    EXPECT_EQ(subhost::totalCalls(), calls);
    EXPECT_EQ(subhost::descriptionLocks(picture), 0);
}

TEST_F(Pixels, LockFailuresReleaseTheDescription) {
    LockedPicture record;
    // Filling the record with a non-zero pattern first proves that the failing lock clears it,
    // rather than leaving alone a record that happened to be zero.
    std::memset(&record, 0xAB, sizeof record);
    EXPECT_FALSE(LockPicture(record, nullptr, true));
    LockedPicture zero{};
    EXPECT_EQ(std::memcmp(&record, &zero, sizeof record), 0) << "a failed lock of null leaves the record all zero";
    EXPECT_EQ(subhost::totalCalls(), 0);

    // The kind can be read only from a locked description, so refusing this picture still costs
    // one lock, and exactly one unlock has to follow it.
    Ref otherKind(subhost::makePicture(3, 3, 32, subhost::kPrivatePixels));
    EXPECT_FALSE(LockPicture(record, otherKind, false));
    EXPECT_EQ(subhost::descriptionLocks(otherKind), 0);
    EXPECT_EQ(subhost::callCount("unlockPictureDescription"), 1);

    Ref picture(subhost::makePicture(3, 3));
    // The fault is numbered by description locks, so count + 1 hits the next LockPicture. There
    // the description lock succeeds and the memory lock fails, and the description must still be
    // unlocked, which brings the unlock count from 1 to 2.
    subhost::faults().failMemoryLockAt = subhost::callCount("lockPictureDescription") + 1;
    EXPECT_FALSE(LockPicture(record, picture, false));
    EXPECT_EQ(subhost::descriptionLocks(picture), 0);
    EXPECT_EQ(subhost::callCount("unlockPictureDescription"), 2);
}

TEST_F(Pixels, NewLockedPictureAndDiscard) {
    LockedPicture record{};
    // Width and height are the input of NewLockedPicture; it fills in the rest of the record. They
    // are set again before each later attempt.
    record.width = 5;
    record.height = 3;
    ASSERT_TRUE(NewLockedPicture(record));
    EXPECT_EQ(record.bitsPerPixel, 32);
    EXPECT_EQ(record.rowBytes, 20);
    EXPECT_EQ(record.firstRow, record.pixels);
    // The handle is copied out so that its fate can still be asked about after the discard. The
    // record holds the only reference, so discarding it must destroy the picture.
    HostPicture made = record.picture;
    EXPECT_EQ(subhost::references(made), 1);
    EXPECT_EQ(subhost::pictureInfo(made).width, 5);
    DiscardLockedPicture(record);
    EXPECT_FALSE(subhost::alive(made));
    DiscardLockedPicture(record);  // nothing left to discard

    subhost::faults().failNewPictureAt = subhost::callCount("newPicture") + 1;
    record.width = record.height = 2;
    EXPECT_FALSE(NewLockedPicture(record));

    // A new picture that cannot be locked is given back, not leaked.
    subhost::faults().newPictureKind = subhost::kPrivatePixels;
    record.width = record.height = 2;
    EXPECT_FALSE(NewLockedPicture(record));
}

TEST_F(Pixels, NewLockedPictureIsLockedInTheOrderAskedFor) {
    // The host fills each new picture's rows differently, so the first row a
    // record names shows which row it is: the bottom one in memory order, the top
    // one from the top down.
    const int W = 4, H = 3;
    for (bool topRowFirst : {false, true}) {
        SCOPED_TRACE(topRowFirst ? "top row first" : "memory order");
        LockedPicture record{};
        record.width = W;
        record.height = H;
        ASSERT_TRUE(NewLockedPicture(record, topRowFirst));
        // The number of newPicture calls so far is also the number of the picture just made, and
        // initialWord needs it to tell which fill to expect.
        const int made = subhost::callCount("newPicture");
        // Here y counts from the top of the screen. With H = 3, memory order meets y = 2 and then
        // y = 1, while top-down order meets 0 and then 1.
        const int firstY = topRowFirst ? 0 : H - 1, secondY = topRowFirst ? 1 : H - 2;
        // The view must be given the same order as the lock, because the order decides in which
        // direction row(1) lies from the first row.
        const PixelView view = ViewOf(record, topRowFirst);
        for (int x = 0; x < W; ++x) {
            EXPECT_EQ(view.row(0)[x], subhost::initialWord(made, x, firstY)) << x;
            EXPECT_EQ(view.row(1)[x], subhost::initialWord(made, x, secondY)) << x;
        }
        DiscardLockedPicture(record);
    }
}

TEST_F(Pixels, NewLockedPictureGivesBackWhatWasNotAskedFor) {
    const struct {
        const char* what;
        // A 0 in a column leaves that property as it was asked for, so each row of the table
        // spoils one thing. With a width of 5, -1 yields a picture 4 wide and 2 yields one 7 wide.
        int depth, widthChange, heightChange, kind;
    } cases[] = {
        {"24 bits deep", 24, 0, 0, subhost::kPackedBitmap},     {"8 bits deep", 8, 0, 0, subhost::kPackedBitmap},
        {"narrower", 0, -1, 0, subhost::kPackedBitmap},         {"wider", 0, 2, 0, subhost::kPackedBitmap},
        {"shorter", 0, 0, -1, subhost::kPackedBitmap},          {"taller", 0, 0, 1, subhost::kPackedBitmap},
        {"of another kind", 0, 0, 0, subhost::kPrivatePixels},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        subhost::faults().newPictureDepth = c.depth;
        subhost::faults().newPictureWidthChange = c.widthChange;
        subhost::faults().newPictureHeightChange = c.heightChange;
        subhost::faults().newPictureKind = c.kind;
        LockedPicture record{};
        record.width = 5;
        record.height = 3;
        EXPECT_FALSE(NewLockedPicture(record));
        EXPECT_EQ(record.picture, nullptr);
        EXPECT_EQ(subhost::callCount("newPicture"), 1);
        EXPECT_TRUE(subhost::audit().empty()) << "the picture is unlocked and released";
        // This clears the call counts, so the expectation of exactly one newPicture call holds in
        // every pass. It has to come after the audit, which looks at what this pass left behind.
        subhost::reset();
    }
}

TEST_F(Pixels, CopyPixelsCopiesRowsInMemoryOrder) {
    Ref source = randomPicture(7, 5, 1);
    // Only the second record needs zeroing: LockPicture fills the whole of its record, whereas
    // NewLockedPicture reads the size from the one it is given.
    LockedPicture from, to{};
    ASSERT_TRUE(LockPicture(from, source, false));
    to.width = 7;
    to.height = 5;
    ASSERT_TRUE(NewLockedPicture(to));
    CopyPixels(from, to);
    // Unlocking empties the record without giving up the new picture's reference. The handle is
    // therefore saved first and released by hand at the end.
    HostPicture copy = to.picture;
    UnlockPicture(to);
    UnlockPicture(from);
    EXPECT_EQ(subhost::words(copy), subhost::words(source));
    subhost::release(copy);
}

// ---- CloneQVX and BitmapQVX, called through the host -----------------------------

Ref call(const char* method, HostPicture picture) {
    // The Ref takes over the reference that the method returns, so a fresh picture counts 1 while
    // the caller holds it.
    return Ref(subhost::callPicture(plugin(), picture, method).object);
}

// Reads colours rather than raw pixel words, so that an 8-bit picture with a palette can be
// compared with its 32-bit copy.
std::vector<uint32_t> colors(HostPicture picture) {
    subhost::PictureInfo info = subhost::pictureInfo(picture);
    std::vector<uint32_t> all;
    for (int y = 0; y < info.height; ++y)
        for (int x = 0; x < info.width; ++x) all.push_back(subhost::colorAt(picture, x, y));
    return all;
}

// Gives each of the 15 pixels a colour of its own, so a swapped or shifted pixel shows up in a
// comparison. Up to 8 bits, pixel n uses palette entry n, from 0 to 14; the last entry is 0x102030
// * 15 = 0xF1E2D0, which still fits in 24 bits.
Ref pictureOfDepth(int depth, int kind = subhost::kPackedBitmap) {
    Ref picture(subhost::makePicture(5, 3, depth, kind));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            if (depth <= 8) {
                subhost::setPaletteEntry(picture, x + 5 * y, 0x102030u * static_cast<uint32_t>(x + 5 * y + 1));
                subhost::setIndex(picture, x, y, x + 5 * y);
            } else {
                subhost::setColor(picture, x, y, 0x0A141Eu * static_cast<uint32_t>(x + 5 * y + 1) ^ 0x804020u);
            }
        }
    return picture;
}

TEST_F(Pixels, BitmapOfA32BitPictureIsThePictureItselfWithAReference) {
    Ref picture = randomPicture(4, 3, 7);
    Ref result = call("BitmapQVX", picture);
    EXPECT_EQ(result.get(), picture.get());
    // One reference belongs to the source and one to the result, so releasing either leaves the
    // other valid.
    EXPECT_EQ(subhost::references(picture), 2);
}

TEST_F(Pixels, CloneAndBitmapGiveNew32BitCopiesOfOtherDepthsAndKinds) {
    struct Case {
        int depth, kind;
        bool bitmapWorks;
    };
    for (Case c : {Case{32, subhost::kPackedBitmap, true}, Case{24, subhost::kPackedBitmap, true},
                   Case{16, subhost::kPackedBitmap, true}, Case{8, subhost::kPackedBitmap, true},
                   Case{32, subhost::kPrivatePixels, false}}) {
        SCOPED_TRACE(testing::Message() << "depth " << c.depth << ", kind " << c.kind);
        Ref source = pictureOfDepth(c.depth, c.kind);
        Ref clone = call("CloneQVX", source);
        ASSERT_TRUE(clone);
        EXPECT_NE(clone.get(), source.get());
        EXPECT_EQ(subhost::pictureInfo(clone).depth, 32);
        EXPECT_EQ(subhost::pictureInfo(clone).kind, subhost::kPackedBitmap);
        // The expected colours are read back from the source instead of being computed again,
        // because 16 bits cannot hold every 24-bit colour exactly.
        EXPECT_EQ(colors(clone), colors(source));
        EXPECT_EQ(subhost::references(clone), 1);

        Ref bitmap = call("BitmapQVX", source);
        EXPECT_EQ(bool(bitmap), c.bitmapWorks);
        if (bitmap) {
            EXPECT_EQ(subhost::pictureInfo(bitmap).depth, 32);
            EXPECT_EQ(colors(bitmap), colors(source));
            // Only a source that is already 32 bits deep comes back as itself; the other depths
            // must yield a different picture.
            EXPECT_EQ(bitmap.get() == source.get(), c.depth == 32);
        }
        EXPECT_EQ(subhost::descriptionLocks(source), 0);
    }
}

TEST_F(Pixels, NullPictureGivesNull) {
    EXPECT_FALSE(call("CloneQVX", nullptr));
    EXPECT_FALSE(call("BitmapQVX", nullptr));
    // Null is turned away before any description is locked.
    EXPECT_EQ(subhost::callCount("lockPictureDescription"), 0);
}

TEST_F(Pixels, HostFailuresGiveNullOrABlankPictureAndLeakNothing) {
    Ref deep = pictureOfDepth(24);
    subhost::faults().failNewPictureAt = 1;
    EXPECT_FALSE(call("CloneQVX", deep));
    // BitmapQVX makes its 32-bit copy by cloning, so its newPicture call is the second one, after
    // the failed call of CloneQVX above.
    subhost::faults().failNewPictureAt = 2;
    EXPECT_FALSE(call("BitmapQVX", deep)) << "BitmapQVX's clone fails";
    EXPECT_EQ(subhost::descriptionLocks(deep), 0);

    subhost::faults().failMemoryLockAt = subhost::callCount("lockPictureDescription") + 1;
    EXPECT_FALSE(call("BitmapQVX", deep));

    subhost::faults().noGraphics = true;
    Ref blank = call("CloneQVX", deep);
    ASSERT_TRUE(blank) << "without a graphics object the new picture comes back undrawn";
    EXPECT_EQ(subhost::pictureInfo(blank).width, 5);
    EXPECT_EQ(subhost::pictureInfo(blank).height, 3);
    // The count covers the whole test, so it also shows that none of the three failed calls above
    // got as far as drawing.
    EXPECT_EQ(subhost::callCount("drawPicturePrimitive"), 0);
}

TEST_F(Pixels, MissingEntryPointsMakeCallsYieldNothingUntilTheyAppear) {
    subhost::omittedEntryPoints() = {"newPicture", "lockPictureDescription", "unlockPictureDescription"};
    // A new plugin is needed because one that has already found its entry points keeps them and
    // would not notice the omissions.
    subhost::Plugin& fresh = freshPlugin();
    Ref deep = pictureOfDepth(24);
    // Without lockPictureDescription the kind reads as 0 and no lock succeeds.
    EXPECT_FALSE(Ref(subhost::callPicture(fresh, deep, "BitmapQVX").object));
    EXPECT_FALSE(Ref(subhost::callPicture(fresh, deep, "CloneQVX").object));
    EXPECT_EQ(subhost::callCount("newPicture"), 0);

    // A missing entry point is looked up again at every call; a found one is kept.
    subhost::omittedEntryPoints().clear();
    Ref clone(subhost::callPicture(fresh, deep, "CloneQVX").object);
    ASSERT_TRUE(clone);
    EXPECT_EQ(colors(clone), colors(deep));
    // The baseline is taken after a complete clone, when everything that CloneQVX uses has been
    // found. A second clone must then succeed without a single lookup.
    int lookups = subhost::callCount("resolve");
    Ref again(subhost::callPicture(fresh, deep, "CloneQVX").object);
    EXPECT_EQ(subhost::callCount("resolve"), lookups);
}

}  // namespace
