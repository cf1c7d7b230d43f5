// Direct access to the pixels of host pictures, and the one place that decides
// what to do with a picture that is not 32 bits per pixel. Kernels read and write
// every pixel as a 32-bit word, so a lock either refuses other depths or works on
// a 32-bit copy of them; a new picture is either exactly the 32-bit packed bitmap
// asked for or nothing, or, where the host's picture must be kept whatever it is,
// filled only when it is the one asked for. Every type here undoes what it did
// when it goes out of scope, on every path.
//
// A handler goes:
//     PictureLocks<2> locks(RowOrder::TopRowFirst);
//     if (!locks.add(target) || !locks.add(source, OtherDepths::Copy)) return false;
//     ...kernel over locks.view(0), locks.view(1)...
//     return true;
#pragma once

#include <cstdint>

#include "interface/records.h"
#include "pixels/pixel_view.h"

// The order in which a view visits the rows: memory order starts at the bottom
// row of the picture, top row first at the top row as seen.
enum class RowOrder { MemoryOrder, TopRowFirst };

// What a lock does with a packed bitmap of another depth than 32 bits per pixel.
enum class OtherDepths {
    Refuse,  // the lock fails
    Copy     // the lock works on a new 32-bit copy drawn by the host, as CloneQVX makes it;
             // the copy is the lock's own and is released when it unlocks
};

// What the types here that hold a lock or a host's reference derive from: each
// is the one holder of what it holds, so none is copied. A base of its own per
// type, so that it takes no room even beside a member that has one too.
template <typename Holder>
class SoleHolder {
public:
    SoleHolder(const SoleHolder&) = delete;
    SoleHolder& operator=(const SoleHolder&) = delete;

protected:
    SoleHolder() = default;
    ~SoleHolder() = default;
};

// One picture locked for 32-bit pixel access. Unlocks in its destructor.
class PictureLock : SoleHolder<PictureLock> {
public:
    PictureLock() = default;
    ~PictureLock() { unlock(); }

    // False, with nothing held, for a null picture, one of another kind than a
    // packed bitmap, one whose pixels cannot be reached, and one of another depth
    // when refused (or whose copy cannot be made or reached).
    bool lock(HostPicture picture, RowOrder order, OtherDepths others);
    // Releases the lock, then the copy if one was made. Nothing to do when not locked.
    void unlock();

    bool locked() const { return picture_ != nullptr; }
    explicit operator bool() const { return locked(); }
    PixelView view() const;
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    // The picture whose pixels are locked: the copy when one was made.
    HostPicture picture() const { return picture_; }
    bool sameSize(const PictureLock& other) const { return width_ == other.width_ && height_ == other.height_; }

private:
    friend class NewPicture;
    friend HostPicture BitmapQVX(HostPicture picture);

    // The lock itself, at whatever depth the picture has.
    bool lockAnyDepth(HostPicture picture, RowOrder order);
    // Unlocks the picture itself; the copy, if any, stays held.
    void unlockPicture();

    uint8_t* firstRow_ = nullptr;
    int32_t rowBytes_ = 0;  // from one row in memory to the next
    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t bitsPerPixel_ = 0;
    RowOrder order_ = RowOrder::MemoryOrder;
    HostPicture picture_ = nullptr;  // non-null while locked
    HostPicture copy_ = nullptr;     // the 32-bit copy this lock made, if any
    PictureDescription description_{};
};

// Up to N pictures held locked together, all in one row order, released in the
// reverse order of locking when the set goes out of scope (or unlockAll), on every path.
template <int N>
class PictureLocks : SoleHolder<PictureLocks<N>> {
public:
    explicit PictureLocks(RowOrder order) : order_(order) {}
    ~PictureLocks() { unlockAll(); }

    // Locks the next picture; false (with nothing more held) on failure.
    bool add(HostPicture picture, OtherDepths others = OtherDepths::Refuse) {
        static_assert(N > 0, "room for one picture at least");
        if (count_ == N || !locks_[count_].lock(picture, order_, others)) return false;
        ++count_;
        return true;
    }
    void unlockAll() {
        while (count_ > 0) locks_[--count_].unlock();
    }
    const PictureLock& operator[](int i) const { return locks_[i]; }
    PixelView view(int i) const { return locks_[i].view(); }
    // True when picture i has the width and height of picture 0.
    bool sameSize(int i) const { return locks_[i].sameSize(locks_[0]); }

private:
    PictureLock locks_[N];
    int count_ = 0;
    RowOrder order_;
};

// A new picture made by the host, holding the host's reference until it is handed
// over (release) or given back (discard, or the destructor).
class NewPicture : SoleHolder<NewPicture> {
public:
    NewPicture() = default;
    ~NewPicture() { discard(); }

    // Exactly what was asked for or nothing: true with a 32-bit packed bitmap of
    // exactly that size, locked in that order. A picture the host makes of another
    // depth, size or kind, or that cannot be locked, is given back at once.
    bool make(int32_t width, int32_t height, RowOrder order);
    // What the host makes, kept whatever it is (null when it makes none): true, and
    // locked, only when it is a 32-bit packed bitmap of exactly that size. Either
    // way release() hands over the host's picture.
    bool makeKeeping(int32_t width, int32_t height, RowOrder order);

    bool locked() const { return lock_.locked(); }
    PixelView view() const { return lock_.view(); }
    // Unlocks the picture and hands over the host's reference; null when none is held.
    HostPicture release();
    // Unlocks the picture and gives the host's reference back.
    void discard();

private:
    // Locks the host's new picture when it is the one asked for.
    bool lockIfExact(int32_t width, int32_t height, RowOrder order);

    PictureLock lock_;
    HostPicture picture_ = nullptr;
};

// A new 32-bit picture as the host makes it, unchecked and not locked: for a
// caller that keeps the host's reference whatever picture it is and locks it later.
HostPicture NewHostPicture(int32_t width, int32_t height);

// The row stride of a packed bitmap row: width * bitsPerPixel / 8, raised to a
// multiple of four.
int32_t PackedRowBytes(int32_t width, int32_t bitsPerPixel);
