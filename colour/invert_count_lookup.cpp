#include "colour/invert_count_lookup.h"

#include <cstring>

#include "colour/curves_kernels.h"
#include "colour/invert_count_lookup_kernels.h"
#include "pixels/picture_lock.h"
#include "plugin/host_services.h"

namespace {
constexpr int32_t kHistogramBytes = 256 * 4;
constexpr int32_t kTableBytes = 256;

void SetCount(int32_t* count, int32_t value) {
    if (count) *count = value;
}

// Adds local counts to a block's 256 little-endian counters, as if each pixel had
// been counted in the block itself. The block's bytes need no alignment.
void AddCounters(uint8_t* block, const uint32_t counts[256]) {
    for (int i = 0; i < 256; ++i) {
        uint32_t counter;
        std::memcpy(&counter, block + 4 * i, 4);
        counter += counts[i];
        std::memcpy(block + 4 * i, &counter, 4);
    }
}

// A lookup table's bytes, or null when the block is null or known to be shorter
// than 256 bytes. A host that cannot tell a block's size is trusted to supply 256.
const uint8_t* TableBytes(HostMemoryBlock block) {
    if (!block) return nullptr;
    int32_t size = host::memoryBlockSize(block);
    if (size >= 0 && size < kTableBytes) return nullptr;
    return static_cast<const uint8_t*>(host::memoryBlockPtr(block));
}
}  // namespace

bool InvertQVX(HostPicture target, int32_t left, int32_t top, int32_t width, int32_t height) {
    PictureLock lock;
    if (!lock.lock(target, RowOrder::MemoryOrder, OtherDepths::Refuse)) return false;
    InvertRect(lock.view(), ClipRect(left, top, width, height, lock.width(), lock.height()));
    return true;
}

int32_t CountColorQVX(HostPicture target, HostColor col) {
    PictureLock lock;
    if (!lock.lock(target, RowOrder::TopRowFirst, OtherDepths::Refuse)) return -1;
    return CountColor(lock.view(), col);
}

void CountColorsQVX(HostPicture target, HostObject* red, HostObject* blue, HostObject* green, int32_t* count) {
    HostObject* variables[3] = {red, blue, green};
    // The host always passes its variables' addresses; without them there is
    // nowhere to put the blocks.
    if (!red || !blue || !green) return SetCount(count, -1);
    for (HostObject* variable : variables) {
        if (*variable) host::unlockObject(*variable);
        *variable = nullptr;
    }
    // One variable named twice could keep only the last of its new blocks: the
    // others would leak, and counting into them would touch blocks nobody holds.
    if (red == blue || red == green || blue == green) return SetCount(count, -1);

    PictureLock lock;
    if (!lock.lock(target, RowOrder::TopRowFirst, OtherDepths::Refuse)) return SetCount(count, -1);
    for (HostObject* variable : variables) *variable = host::newMemoryBlock(kHistogramBytes);
    uint8_t* redBytes = *red ? static_cast<uint8_t*>(host::memoryBlockPtr(*red)) : nullptr;
    uint8_t* blueBytes = *blue ? static_cast<uint8_t*>(host::memoryBlockPtr(*blue)) : nullptr;
    uint8_t* greenBytes = *green ? static_cast<uint8_t*>(host::memoryBlockPtr(*green)) : nullptr;
    if (!redBytes || !blueBytes || !greenBytes) return SetCount(count, -1);

    uint32_t redCounts[256] = {}, greenCounts[256] = {}, blueCounts[256] = {};
    uint32_t pixels = CountChannels(lock.view(), redCounts, greenCounts, blueCounts);
    AddCounters(redBytes, redCounts);
    AddCounters(greenBytes, greenCounts);
    AddCounters(blueBytes, blueCounts);
    SetCount(count, static_cast<int32_t>(pixels));
}

void TransformColorsQVX(HostPicture target, HostMemoryBlock red, HostMemoryBlock blue, HostMemoryBlock green,
                        int32_t* count) {
    PictureLock lock;
    if (!lock.lock(target, RowOrder::TopRowFirst, OtherDepths::Refuse)) return SetCount(count, -1);
    const uint8_t* redTable = TableBytes(red);
    const uint8_t* blueTable = TableBytes(blue);
    const uint8_t* greenTable = TableBytes(green);
    if (!redTable || !blueTable || !greenTable) return SetCount(count, -1);
    const PixelView view = lock.view();
    MapChannels(view, redTable, greenTable, blueTable, SpareByte::Zero);
    uint32_t pixels = view.hasPixels() ? static_cast<uint32_t>(view.width) * static_cast<uint32_t>(view.height) : 0;
    SetCount(count, static_cast<int32_t>(pixels));
}

bool CombinePicturesQVX(HostPicture target, HostPicture red, HostPicture blue, HostPicture green) {
    PictureLocks<4> locks(RowOrder::TopRowFirst);
    if (!locks.add(target) || !locks.add(red) || !locks.add(green) || !locks.add(blue)) return false;
    if (!locks.sameSize(1) || !locks.sameSize(2) || !locks.sameSize(3)) return false;
    CombineChannels(locks.view(0), locks.view(1), locks.view(2), locks.view(3));
    return true;
}
