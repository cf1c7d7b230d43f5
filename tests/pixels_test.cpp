// Picture locks (one picture, and sets of them), new pictures, and the two methods
// that turn any picture into a 32-bit one.
#include <cstring>

#include "pixels/picture_lock.h"
#include "tests/support.h"

namespace {

using subhost::Ref;

// Checks the classes that lock and make pictures directly, and CloneQVX and BitmapQVX through the
// host's calls. A lock gives a view of 32-bit pixels, either of the picture itself or of a copy
// that the lock owns; sets of locks and new pictures must likewise give back whatever they hold on
// every path. The tests judge this from the host's records: description locks, references, call
// counts and the audit of what is left. Faults are armed by call number, and those numbers run on
// until a reset, so loops that reset drop their own pictures and read the audit first.
class Pixels : public HostTest {};

// Reads colours rather than stored words, row by row from y = 0, so pictures of different depths
// can be compared with each other.
std::vector<uint32_t> colors(HostPicture picture) {
    subhost::PictureInfo info = subhost::pictureInfo(picture);
    std::vector<uint32_t> all;
    for (int y = 0; y < info.height; ++y)
        for (int x = 0; x < info.width; ++x) all.push_back(subhost::colorAt(picture, x, y));
    return all;
}

Ref pictureOfDepth(int depth, int kind = subhost::kPackedBitmap) {
    Ref picture(subhost::makePicture(5, 3, depth, kind));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            if (depth <= 8) {
                // Each pixel gets its own palette entry. The largest, for the last of the 15
                // pixels, is 0x102030 * 15 = 0xF1E2D0, which still fits in 24 bits.
                subhost::setPaletteEntry(picture, x + 5 * y, 0x102030u * static_cast<uint32_t>(x + 5 * y + 1));
                subhost::setIndex(picture, x, y, x + 5 * y);
            } else {
                // The multiplication comes before the exclusive or: pixel 0 is 0x0A141E ^ 0x804020
                // = 0x8A543E. The colours given differ from pixel to pixel, so exchanged rows or
                // columns would show.
                subhost::setColor(picture, x, y, 0x0A141Eu * static_cast<uint32_t>(x + 5 * y + 1) ^ 0x804020u);
            }
        }
    return picture;
}

constexpr RowOrder kOrders[] = {RowOrder::MemoryOrder, RowOrder::TopRowFirst};
constexpr OtherDepths kPolicies[] = {OtherDepths::Refuse, OtherDepths::Copy};

// These names go into the traces, so a failure inside the nested loops tells which combination it
// belongs to.
const char* nameOf(RowOrder order) { return order == RowOrder::TopRowFirst ? "top row first" : "memory order"; }
const char* nameOf(OtherDepths others) { return others == OtherDepths::Copy ? "copying" : "refusing"; }

// ---- One picture -------------------------------------------------------------------

TEST_F(Pixels, PackedRowsAreRaisedToWholeWords) {
    // Rows are rounded up to a multiple of 4 bytes: 5 pixels of 24 bits take 15 bytes and become
    // 16, and 3 pixels of 16 bits take 6 and become 8. At 32 bits nothing is added.
    const struct {
        int depth, width, rowBytes;
    } cases[] = {{32, 3, 12}, {32, 4, 16}, {32, 5, 20}, {24, 3, 12}, {24, 4, 12}, {24, 5, 16},
                 {16, 3, 8},  {8, 3, 4},   {8, 4, 4},   {8, 5, 8},   {32, 0, 0}};
    for (const auto& c : cases) EXPECT_EQ(PackedRowBytes(c.width, c.depth), c.rowBytes) << c.depth << " x " << c.width;
    // A hostile width is taken back to 32 bits as the host's arithmetic would.
    EXPECT_EQ(PackedRowBytes(0x20000000, 32), static_cast<int32_t>(0x80000000u));
}

TEST_F(Pixels, LockGivesTheViewInItsRowOrder) {
    for (int width : {3, 4, 5}) {
        Ref picture = randomPicture(width, 3, static_cast<uint32_t>(width));
        for (RowOrder order : kOrders)
            for (OtherDepths others : kPolicies) {
                SCOPED_TRACE(testing::Message() << "width " << width << ", " << nameOf(order) << ", " << nameOf(others));
                PictureLock lock;
                ASSERT_TRUE(lock.lock(picture, order, others));
                EXPECT_TRUE(lock.locked());
                EXPECT_EQ(lock.picture(), picture.get()) << "a 32-bit picture is locked itself";
                EXPECT_EQ(lock.width(), width);
                EXPECT_EQ(lock.height(), 3);
                // Exactly one lock on the description stays held for as long as the view is in
                // use.
                EXPECT_EQ(subhost::descriptionLocks(picture), 1);
                const PixelView view = lock.view();
                EXPECT_EQ(view.width, width);
                EXPECT_EQ(view.height, 3);
                // The step is in bytes and leads from one view row to the next. Rows are stored
                // bottom row first, so going from the top down means going backwards: -20 for a
                // width of 5.
                EXPECT_EQ(view.step, order == RowOrder::TopRowFirst ? -4 * width : 4 * width);
                // In memory order, view row y is picture row 2 - y, because the bottom row is
                // stored first.
                for (int y = 0; y < 3; ++y)
                    for (int x = 0; x < width; ++x)
                        EXPECT_EQ(view.row(y)[x], subhost::wordAt(picture, x, order == RowOrder::TopRowFirst ? y : 2 - y));
                lock.unlock();
                EXPECT_FALSE(lock.locked());
                EXPECT_EQ(subhost::descriptionLocks(picture), 0);
            }
    }
    // Even with copying allowed, a 32-bit picture is never copied.
    EXPECT_EQ(subhost::callCount("newPicture"), 0);

    // A single row is the same row in either order.
    Ref oneRow(subhost::makePicture(4, 1));
    // Both locks are held at the same time on one picture. With a height of 1 the top row is also
    // the bottom row, so both views must start at the same address.
    PictureLock top, memory;
    ASSERT_TRUE(top.lock(oneRow, RowOrder::TopRowFirst, OtherDepths::Refuse));
    ASSERT_TRUE(memory.lock(oneRow, RowOrder::MemoryOrder, OtherDepths::Refuse));
    EXPECT_EQ(top.view().firstRow, memory.view().firstRow);
}

TEST_F(Pixels, UnlockWithoutLockOrTwiceMakesNoHostCall) {
    Ref picture(subhost::makePicture(2, 2));
    PictureLock lock;
    ASSERT_TRUE(lock.lock(picture, RowOrder::MemoryOrder, OtherDepths::Refuse));
    lock.unlock();
    // Taken after the one real unlock; the second unlock and the one on a lock never used must
    // leave the total unchanged.
    int calls = subhost::totalCalls();
    lock.unlock();
    PictureLock never;
    never.unlock();
    EXPECT_EQ(subhost::totalCalls(), calls);
    EXPECT_EQ(subhost::descriptionLocks(picture), 0);
}

TEST_F(Pixels, LockFailuresReleaseTheDescription) {
    for (OtherDepths others : kPolicies) {
        SCOPED_TRACE(nameOf(others));
        PictureLock lock;
        const int calls = subhost::totalCalls();
        // Null is refused before the host is asked anything, and the lock stays in its empty
        // state, with no first row and width 0.
        EXPECT_FALSE(lock.lock(nullptr, RowOrder::TopRowFirst, others));
        EXPECT_FALSE(lock.locked());
        EXPECT_EQ(lock.view().firstRow, nullptr);
        EXPECT_EQ(lock.width(), 0);
        EXPECT_EQ(subhost::totalCalls(), calls);
        const int unlocked = subhost::callCount("unlockPictureDescription");

        // The kind is known only once the description is locked, so this refusal has a lock to
        // undo: exactly one more unlock is expected.
        Ref otherKind(subhost::makePicture(3, 3, 32, subhost::kPrivatePixels));
        EXPECT_FALSE(lock.lock(otherKind, RowOrder::MemoryOrder, others));
        EXPECT_EQ(subhost::descriptionLocks(otherKind), 0);
        EXPECT_EQ(subhost::callCount("unlockPictureDescription"), unlocked + 1);

        // The same lock object is used again after each refusal. With a 24-bit picture the very
        // first description lock fails, so no copy is begun even where copying is allowed, as the
        // count of new pictures below confirms.
        for (int depth : {32, 24}) {
            Ref picture(subhost::makePicture(3, 3, depth));
            subhost::faults().failMemoryLockAt = subhost::callCount("lockPictureDescription") + 1;
            EXPECT_FALSE(lock.lock(picture, RowOrder::MemoryOrder, others));
            EXPECT_FALSE(lock.locked());
            EXPECT_EQ(subhost::descriptionLocks(picture), 0);
        }
        EXPECT_EQ(subhost::callCount("newPicture"), 0);
        // Clears the armed fault, so the next policy starts from a host that behaves normally.
        subhost::faults() = subhost::Faults{};
    }
}

// A picture of another depth is refused, or worked on as the lock's own 32-bit copy.
TEST_F(Pixels, OtherDepthsAreRefusedOrCopied) {
    for (int depth : {24, 16, 8, 1}) {
        for (RowOrder order : kOrders) {
            SCOPED_TRACE(testing::Message() << depth << " bits, " << nameOf(order));
            Ref source = pictureOfDepth(depth);
            {
                PictureLock refusing;
                EXPECT_FALSE(refusing.lock(source, order, OtherDepths::Refuse));
                EXPECT_FALSE(refusing.locked());
                EXPECT_EQ(subhost::descriptionLocks(source), 0);
                EXPECT_EQ(subhost::callCount("newPicture"), 0);
            }
            // Declared outside the block so that the handle can still be looked up once the lock,
            // and with it the copy, is gone.
            HostPicture copy;
            {
                PictureLock copying;
                ASSERT_TRUE(copying.lock(source, order, OtherDepths::Copy));
                copy = copying.picture();
                ASSERT_NE(copy, source.get());
                EXPECT_EQ(subhost::pictureInfo(copy).depth, 32);
                EXPECT_EQ(subhost::references(copy), 1) << "the copy is the lock's alone";
                EXPECT_EQ(subhost::descriptionLocks(copy), 1);
                EXPECT_EQ(subhost::descriptionLocks(source), 0) << "the picture itself is not kept locked";
                EXPECT_EQ(copying.width(), 5);
                EXPECT_EQ(copying.height(), 3);
                const PixelView view = copying.view();
                // Only the low 24 bits are compared, because colorAt gives a colour and the copy's
                // top byte is not part of it. In memory order the view row for picture row y is 2
                // - y.
                for (int y = 0; y < 3; ++y)
                    for (int x = 0; x < 5; ++x)
                        EXPECT_EQ(view.row(order == RowOrder::TopRowFirst ? y : 2 - y)[x] & 0xFFFFFF,
                                  subhost::colorAt(source, x, y));
            }
            EXPECT_FALSE(subhost::alive(copy)) << "the copy is released with the lock";
            // One copy for the whole round: the refusing lock made none.
            EXPECT_EQ(subhost::callCount("newPicture"), 1);
            // The source has to go before the audit, which would otherwise list it as still alive.
            source = Ref();
            EXPECT_TRUE(subhost::audit().empty());
            // Sets the call counts back to zero, which the next round's expectations of 0 and then
            // 1 new pictures depend on.
            subhost::reset();
        }
    }
}

TEST_F(Pixels, CopyFailuresLeaveNothingHeld) {
    const struct {
        const char* what;
        // The first two numbers say which call fails, counted from 1 since the last reset, so 0
        // means that none does.
        int failNewPicture, failMemoryLock, newPictureDepth, newPictureWidthChange, newPictureKind;
    } cases[] = {
        // The lock of the picture itself is the first lockPictureDescription, the
        // clone's reading of its size the second, the lock of the copy the third.
        {"the host makes no copy", 1, 0, 0, 0, subhost::kPackedBitmap},
        {"the copy cannot be locked", 0, 3, 0, 0, subhost::kPackedBitmap},
        {"the copy is of another kind", 0, 0, 0, 0, subhost::kPrivatePixels},
        {"the copy is of 24 bits", 0, 0, 24, 0, subhost::kPackedBitmap},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Ref source = pictureOfDepth(24);
        subhost::faults().failNewPictureAt = c.failNewPicture;
        subhost::faults().failMemoryLockAt = c.failMemoryLock;
        subhost::faults().newPictureDepth = c.newPictureDepth;
        subhost::faults().newPictureKind = c.newPictureKind;
        PictureLock lock;
        EXPECT_FALSE(lock.lock(source, RowOrder::TopRowFirst, OtherDepths::Copy));
        EXPECT_FALSE(lock.locked());
        // Each case gets as far as asking for the copy once, and none asks a second time; a
        // request that the host fails is counted too.
        EXPECT_EQ(subhost::callCount("newPicture"), 1);
        source = Ref();
        EXPECT_TRUE(subhost::audit().empty()) << "no copy left alive, nothing left locked";
        subhost::reset();
    }
}

// ---- Sets of locks -------------------------------------------------------------------

TEST_F(Pixels, LockSetReleasesInReverseOrder) {
    // The second lock holds the copy that the first lock owns: released first to
    // last, the copy would go while still locked, and the second unlock would reach
    // a picture the host has freed (the audit reports it).
    Ref deep = pictureOfDepth(24);
    {
        PictureLocks<2> locks(RowOrder::TopRowFirst);
        ASSERT_TRUE(locks.add(deep, OtherDepths::Copy));
        // This handle is borrowed: the only reference to the copy belongs to the first lock.
        HostPicture copy = locks[0].picture();
        ASSERT_TRUE(locks.add(copy));
        // One description lock from each of the two entries, on the same picture.
        EXPECT_EQ(subhost::descriptionLocks(copy), 2);
        EXPECT_TRUE(locks.sameSize(1));
        // Both views lead to the same memory, so the last pixel of the last row must agree.
        EXPECT_EQ(locks.view(0).row(2)[4], locks.view(1).row(2)[4]);
    }
    // A single release, that of the copy. The second entry locked a picture it does not own, so it
    // has nothing to release.
    EXPECT_EQ(subhost::callCount("REALUnlockObject"), 1);
    deep = Ref();
    EXPECT_TRUE(subhost::audit().empty());
}

// Locks a, b and c; the rest of the work is left undone where given.
bool LockThree(HostPicture a, HostPicture b, HostPicture c, bool returnEarly) {
    PictureLocks<3> locks(RowOrder::MemoryOrder);
    // If a is refused, b is never tried and no copy is made. Nothing is unlocked by hand on any
    // return; the set's destructor does it.
    if (!locks.add(a) || !locks.add(b, OtherDepths::Copy)) return false;
    if (returnEarly) return false;
    if (!locks.add(c)) return false;
    // Sizes are compared only when all three are locked, so a mismatch leaves three locks and a
    // copy to give back.
    return locks.sameSize(1) && locks.sameSize(2);
}

TEST_F(Pixels, LockSetReleasesEverythingOnEveryPath) {
    Ref a = randomPicture(5, 3, 1), deep = pictureOfDepth(24), c = randomPicture(5, 3, 2), c24 = pictureOfDepth(24),
        narrow = randomPicture(4, 3, 3);
    const struct {
        const char* what;
        HostPicture a, b, c;
        bool returnEarly, result;
        // Only b may be copied, so one copy is made in each case that gets as far as a 24-bit b,
        // and none where a or b is missing.
        int copies;
    } cases[] = {
        {"all locked", a, deep, c, false, true, 1},
        {"early return", a, deep, c, true, false, 1},
        {"the third refused", a, deep, c24, false, false, 1},
        {"the third of another size", a, deep, narrow, false, false, 1},
        {"the first missing", nullptr, deep, c, false, false, 0},
        {"the second missing", a, nullptr, c, false, false, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        // There is no reset between the cases, so each one is judged by how far the counts have
        // moved from here.
        const int made = subhost::callCount("newPicture"), released = subhost::callCount("REALUnlockObject");
        const int locked = subhost::callCount("lockPictureDescription");
        const int unlocked = subhost::callCount("unlockPictureDescription");
        EXPECT_EQ(LockThree(k.a, k.b, k.c, k.returnEarly), k.result);
        // Checks every picture, not only those of the case, so a lock left on the wrong picture is
        // found too.
        for (HostPicture p : {a.get(), deep.get(), c.get(), c24.get(), narrow.get()})
            EXPECT_EQ(subhost::descriptionLocks(p), 0);
        EXPECT_EQ(subhost::callCount("newPicture") - made, k.copies);
        EXPECT_EQ(subhost::callCount("REALUnlockObject") - released, k.copies) << "every copy released";
        // Whatever the path, the number of description locks taken must equal the number undone.
        // This also covers locks on the copy, which the loop above cannot see.
        EXPECT_EQ(subhost::callCount("lockPictureDescription") - locked,
                  subhost::callCount("unlockPictureDescription") - unlocked)
            << "every lock undone";
    }
}

TEST_F(Pixels, LockSetRefusesMoreThanItHolds) {
    Ref picture = randomPicture(2, 2, 4);
    PictureLocks<1> locks(RowOrder::TopRowFirst);
    ASSERT_TRUE(locks.add(picture));
    const int calls = subhost::totalCalls(), resolves = subhost::callCount("resolve");
    // The set has room for one lock. A second add is refused before the host is asked, although
    // the picture itself could be locked.
    EXPECT_FALSE(locks.add(picture));
    EXPECT_EQ(subhost::totalCalls(), calls);
    // One unlock, and nothing more asked of the host (where this is the process's
    // first unlock, the plugin also resolves the entry point).
    const int unlocks = subhost::callCount("unlockPictureDescription");
    locks.unlockAll();
    EXPECT_EQ(subhost::descriptionLocks(picture), 0);
    locks.unlockAll();
    EXPECT_EQ(subhost::callCount("unlockPictureDescription"), unlocks + 1);
    // Lookups of entry points are left out on both sides, so what remains is the single unlock;
    // the second unlockAll adds nothing.
    EXPECT_EQ(subhost::totalCalls() - subhost::callCount("resolve"), calls - resolves + 1);
}

// ---- New pictures --------------------------------------------------------------------

TEST_F(Pixels, NewPictureIsExactlyWhatWasAskedFor) {
    NewPicture made;
    ASSERT_TRUE(made.make(5, 3, RowOrder::MemoryOrder));
    EXPECT_TRUE(made.locked());
    EXPECT_EQ(made.view().width, 5);
    EXPECT_EQ(made.view().height, 3);
    // 5 pixels of 4 bytes, and positive because memory order follows the rows as they are stored.
    EXPECT_EQ(made.view().step, 20);
    made.view().row(0)[4] = 0x00ABCDEF;
    // Release unlocks the picture and hands its one reference to the caller, who must give it
    // back, as is done below.
    HostPicture picture = made.release();
    ASSERT_NE(picture, nullptr);
    EXPECT_FALSE(made.locked());
    EXPECT_EQ(made.release(), nullptr) << "handed over once";
    EXPECT_EQ(subhost::references(picture), 1);
    EXPECT_EQ(subhost::descriptionLocks(picture), 0);
    EXPECT_EQ(subhost::pictureInfo(picture).depth, 32);
    // The picture has 3 rows, so view row 0 is picture row 2.
    EXPECT_EQ(subhost::wordAt(picture, 4, 2), 0x00ABCDEFu) << "row 0 in memory order is the bottom row";
    subhost::release(picture);

    // Given back by discard, by a second make and by the destructor.
    ASSERT_TRUE(made.make(2, 2, RowOrder::TopRowFirst));
    // The audit that follows can be empty only because the picture handed over earlier has already
    // been released.
    made.discard();
    EXPECT_TRUE(subhost::audit().empty());
    {
        NewPicture scoped;
        ASSERT_TRUE(scoped.make(2, 2, RowOrder::TopRowFirst));
        ASSERT_TRUE(scoped.make(3, 2, RowOrder::TopRowFirst));
        // One release from discard and one from the second make, which gives back the 2 x 2
        // picture before it holds the 3 x 2 one. The destructor adds the third at the end of the
        // block.
        EXPECT_EQ(subhost::callCount("REALUnlockObject"), 2);
    }
    EXPECT_EQ(subhost::callCount("REALUnlockObject"), 3);
}

TEST_F(Pixels, NewPictureIsLockedInTheOrderAskedFor) {
    // The host fills each new picture's rows differently, so the first row a view
    // starts at shows which row it is: the bottom one in memory order, the top one
    // from the top down.
    const int W = 4, H = 3;
    for (RowOrder order : kOrders) {
        SCOPED_TRACE(nameOf(order));
        for (bool keeping : {false, true}) {
            NewPicture made;
            ASSERT_TRUE(keeping ? made.makeKeeping(W, H, order) : made.make(W, H, order));
            // The host numbers its new pictures from 1, and the words it fills them with depend on
            // that number, so it is read right after the picture is made.
            const int number = subhost::callCount("newPicture");
            const bool top = order == RowOrder::TopRowFirst;
            const PixelView view = made.view();
            for (int x = 0; x < W; ++x) {
                // Row 0 shows where the view starts and row 1 which way it runs. In memory order
                // with 3 rows, these are picture rows 2 and 1.
                EXPECT_EQ(view.row(0)[x], subhost::initialWord(number, x, top ? 0 : H - 1)) << x;
                EXPECT_EQ(view.row(1)[x], subhost::initialWord(number, x, top ? 1 : H - 2)) << x;
            }
        }
    }
}

// What the host may make instead of the picture asked for, and what each way of
// making a new picture does with it: give it back at once, or keep it unlocked.
TEST_F(Pixels, NewPictureGivesBackOrKeepsWhatWasNotAskedFor) {
    const struct {
        const char* what;
        // The two changes are added to the size asked for, so -1 turns a width of 5 into 4; the
        // last two numbers name the call that fails.
        int depth, widthChange, heightChange, kind, failNewPicture, failMemoryLock;
    } cases[] = {
        {"24 bits deep", 24, 0, 0, subhost::kPackedBitmap, 0, 0},
        {"8 bits deep", 8, 0, 0, subhost::kPackedBitmap, 0, 0},
        {"narrower", 0, -1, 0, subhost::kPackedBitmap, 0, 0},
        {"wider", 0, 2, 0, subhost::kPackedBitmap, 0, 0},
        {"shorter", 0, 0, -1, subhost::kPackedBitmap, 0, 0},
        {"taller", 0, 0, 1, subhost::kPackedBitmap, 0, 0},
        {"of another kind", 0, 0, 0, subhost::kPrivatePixels, 0, 0},
        {"not lockable", 0, 0, 0, subhost::kPackedBitmap, 0, 1},
        {"not made", 0, 0, 0, subhost::kPackedBitmap, 1, 0},
    };
    for (const auto& c : cases) {
        for (bool keeping : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.what << (keeping ? ", kept" : ", given back"));
            // Each field that the table uses is set again in every round, so no earlier case can
            // carry over.
            subhost::Faults& faults = subhost::faults();
            faults.newPictureDepth = c.depth;
            faults.newPictureWidthChange = c.widthChange;
            faults.newPictureHeightChange = c.heightChange;
            faults.newPictureKind = c.kind;
            faults.failNewPictureAt = c.failNewPicture;
            faults.failMemoryLockAt = c.failMemoryLock;
            NewPicture made;
            // Both ways report failure and leave nothing locked. They differ only in what release
            // then gives: makeKeeping still has the picture that the host made, while make has
            // already given it back.
            EXPECT_FALSE(keeping ? made.makeKeeping(5, 3, RowOrder::TopRowFirst)
                                 : made.make(5, 3, RowOrder::TopRowFirst));
            EXPECT_FALSE(made.locked());
            EXPECT_EQ(subhost::callCount("newPicture"), 1);
            Ref kept(made.release());
            // Even the keeping form has nothing to hand over when the host made no picture at all.
            EXPECT_EQ(bool(kept), keeping && !c.failNewPicture);
            if (kept) {
                EXPECT_EQ(subhost::references(kept), 1);
                EXPECT_EQ(subhost::descriptionLocks(kept), 0);
                // Words are compared only for 32-bit packed pictures. The picture number is 1
                // because each round starts from a reset.
                if (subhost::pictureInfo(kept).depth == 32 && c.kind == subhost::kPackedBitmap) {
                    EXPECT_EQ(subhost::wordAt(kept, 0, 0), subhost::initialWord(1, 0, 0)) << "left unwritten";
                }
            }
            kept = Ref();
            EXPECT_TRUE(subhost::audit().empty()) << "the picture is unlocked, and released unless kept";
            subhost::reset();
        }
    }
}

// ---- CloneQVX and BitmapQVX, called through the host -----------------------------

Ref call(const char* method, HostPicture picture) {
    return Ref(subhost::callPicture(plugin(), picture, method).object);
}

TEST_F(Pixels, BitmapOfA32BitPictureIsThePictureItselfWithAReference) {
    Ref picture = randomPicture(4, 3, 7);
    Ref result = call("BitmapQVX", picture);
    // The picture comes back itself rather than as a copy, so the caller now holds a second
    // reference to it and has one to release, just as with a new picture.
    EXPECT_EQ(result.get(), picture.get());
    EXPECT_EQ(subhost::references(picture), 2);
}

TEST_F(Pixels, CloneAndBitmapGiveNew32BitCopiesOfOtherDepthsAndKinds) {
    struct Case {
        int depth, kind;
        // Says whether BitmapQVX gives a picture at all: it refuses private pixels, while CloneQVX
        // copies those too.
        bool bitmapWorks;
    };
    for (Case c : {Case{32, subhost::kPackedBitmap, true}, Case{24, subhost::kPackedBitmap, true},
                   Case{16, subhost::kPackedBitmap, true}, Case{8, subhost::kPackedBitmap, true},
                   Case{32, subhost::kPrivatePixels, false}}) {
        SCOPED_TRACE(testing::Message() << "depth " << c.depth << ", kind " << c.kind);
        Ref source = pictureOfDepth(c.depth, c.kind);
        Ref clone = call("CloneQVX", source);
        ASSERT_TRUE(clone);
        // CloneQVX gives a new picture even when the source is already of 32 bits, where BitmapQVX
        // would give the source back.
        EXPECT_NE(clone.get(), source.get());
        EXPECT_EQ(subhost::pictureInfo(clone).depth, 32);
        EXPECT_EQ(subhost::pictureInfo(clone).kind, subhost::kPackedBitmap);
        EXPECT_EQ(colors(clone), colors(source));
        EXPECT_EQ(subhost::references(clone), 1);

        Ref bitmap = call("BitmapQVX", source);
        EXPECT_EQ(bool(bitmap), c.bitmapWorks);
        if (bitmap) {
            EXPECT_EQ(subhost::pictureInfo(bitmap).depth, 32);
            EXPECT_EQ(colors(bitmap), colors(source));
            // Private pixels never get here, so a depth of 32 is enough to tell when the source
            // itself must come back.
            EXPECT_EQ(bitmap.get() == source.get(), c.depth == 32);
        }
        EXPECT_EQ(subhost::descriptionLocks(source), 0);
    }
}

TEST_F(Pixels, NullPictureGivesNull) {
    EXPECT_FALSE(call("CloneQVX", nullptr));
    EXPECT_FALSE(call("BitmapQVX", nullptr));
    // Null is answered without any attempt to lock a description.
    EXPECT_EQ(subhost::callCount("lockPictureDescription"), 0);
}

TEST_F(Pixels, HostFailuresGiveNullOrABlankPictureAndLeakNothing) {
    Ref deep = pictureOfDepth(24);
    subhost::faults().failNewPictureAt = 1;
    EXPECT_FALSE(call("CloneQVX", deep));
    // There is no reset in between, so BitmapQVX's request for a picture is the second one
    // counted.
    subhost::faults().failNewPictureAt = 2;
    EXPECT_FALSE(call("BitmapQVX", deep)) << "BitmapQVX's clone fails";
    EXPECT_EQ(subhost::descriptionLocks(deep), 0);

    // The next description lock is made to fail, which must give null instead of a picture that
    // could not be locked.
    subhost::faults().failMemoryLockAt = subhost::callCount("lockPictureDescription") + 1;
    EXPECT_FALSE(call("BitmapQVX", deep));

    // The faults armed earlier name calls already made, so only the lack of a graphics object acts
    // on this clone.
    subhost::faults().noGraphics = true;
    Ref blank = call("CloneQVX", deep);
    ASSERT_TRUE(blank) << "without a graphics object the new picture comes back undrawn";
    EXPECT_EQ(subhost::pictureInfo(blank).width, 5);
    EXPECT_EQ(subhost::pictureInfo(blank).height, 3);
    // Counted from the start of the test, so the failed calls above drew nothing either.
    EXPECT_EQ(subhost::callCount("drawPicturePrimitive"), 0);
}

TEST_F(Pixels, MissingEntryPointsMakeCallsYieldNothingUntilTheyAppear) {
    // Set before the fresh plugin is made, since a plugin that had already found these entry
    // points would go on using them.
    subhost::omittedEntryPoints() = {"newPicture", "lockPictureDescription", "unlockPictureDescription"};
    subhost::Plugin& fresh = freshPlugin();
    Ref deep = pictureOfDepth(24);
    // Without lockPictureDescription the kind reads as 0 and no lock succeeds.
    EXPECT_FALSE(Ref(subhost::callPicture(fresh, deep, "BitmapQVX").object));
    EXPECT_FALSE(Ref(subhost::callPicture(fresh, deep, "CloneQVX").object));
    EXPECT_EQ(subhost::callCount("newPicture"), 0);

    // A missing entry point is looked up again at every call; a found one is kept.
    subhost::omittedEntryPoints().clear();
    // The same plugin now succeeds, so its earlier failed lookups were not remembered as final.
    Ref clone(subhost::callPicture(fresh, deep, "CloneQVX").object);
    ASSERT_TRUE(clone);
    EXPECT_EQ(colors(clone), colors(deep));
    // Taken after one full clone, when every entry point that a clone needs has been found; a
    // second clone must look up nothing.
    int lookups = subhost::callCount("resolve");
    Ref again(subhost::callPicture(fresh, deep, "CloneQVX").object);
    EXPECT_EQ(subhost::callCount("resolve"), lookups);
}

}  // namespace
