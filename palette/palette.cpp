#include "palette/palette.h"

#include <cstddef>
#include <iterator>

#include "palette/palette_tables.h"
#include "platform/os.h"
#include "plugin/host_services.h"
#include "plugin/instance.h"

namespace {

const char kPaletteClassName[] = "PaletteQVX";

struct PaletteData {
    int32_t count;     // Count: colours in use, any value
    int32_t reserved;  // -1, read by nothing
    HostColor entries[kPaletteEntries];
};

static_assert(offsetof(PaletteData, count) == 0 && offsetof(PaletteData, entries) == 8, "palette fields");
static_assert(sizeof(PaletteData) == 1032, "PaletteQVX declares 1032 bytes");

PaletteData* Palette(HostObject instance) { return InstanceData<PaletteData>(instance, gPaletteClass); }

void PaletteConstruct(HostObject instance) {
    PaletteData* data = Palette(instance);
    data->count = kPaletteEntries;
    data->reserved = -1;
}

// Close and the destructor: the instance data holds nothing to release.
void PaletteClose(HostObject) {}

// Only the low eight bits of the index count, so every index reaches an entry.
HostColor PaletteCol(HostObject instance, int32_t i) { return Palette(instance)->entries[i & 0xFF]; }
void PaletteSetCol(HostObject instance, int32_t i, HostColor color) { Palette(instance)->entries[i & 0xFF] = color; }

// A block over the table itself: the host sees and changes the entries in place.
HostMemoryBlock PaletteMem(HostObject instance) { return host::ptrToMemoryBlock(Palette(instance)->entries); }

int32_t PaletteCountColors(HostObject instance) {
    const PaletteData* data = Palette(instance);
    return CountDistinct(data->entries, data->count);
}

// A blank picture whose depth suits Count; the colours are not applied to it.
HostPicture PaletteNewPicture(HostObject instance, int32_t width, int32_t height) {
    const int32_t depth = DepthForColors(Palette(instance)->count);
    return depth ? host::newPicture(width, height, depth) : nullptr;
}

PropertyDefinition gPaletteProperties[] = {
    DirectProperty("Count", "Integer", offsetof(PaletteData, count)),
};

MethodDefinition gPaletteMethods[] = {
    {HandlerAddress(PaletteCol), HandlerAddress(PaletteSetCol), "Col(i as integer) as color"},
    {HandlerAddress(PaletteMem), nullptr, "Mem as Memoryblock"},
    {HandlerAddress(PaletteCountColors), nullptr, "CountColors as integer"},
    {HandlerAddress(PaletteClose), nullptr, "Close"},
    {HandlerAddress(PaletteNewPicture), nullptr, "NewPicture(width as integer,height as integer) as picture"},
};

// A new palette from the host, filled by fill; null when the host makes none.
template <typename Fill>
HostObject NewFilledPalette(Fill fill) {
    HostObject instance = host::newInstance(kPaletteClassName);
    if (instance) fill(*Palette(instance));
    return instance;
}

HostObject NewTablePalette(void (*fill)(uint32_t*)) {
    return NewFilledPalette([fill](PaletteData& data) { fill(data.entries); });
}

}  // namespace

ClassDefinition gPaletteClass = {
    kPluginInterfaceVersion, kPaletteClassName, 0, sizeof(PaletteData), 0, HandlerAddress(PaletteConstruct),
    HandlerAddress(PaletteClose), gPaletteProperties, std::size(gPaletteProperties), gPaletteMethods,
    std::size(gPaletteMethods), {}};

HostObject NewGrayPaletteQVX() { return NewTablePalette(FillGreyRamp); }
HostObject NewWebPaletteQVX() { return NewTablePalette(FillWebCube); }
HostObject NewRedPaletteQVX() { return NewTablePalette(FillRedRamp); }
HostObject NewGreenPaletteQVX() { return NewTablePalette(FillGreenRamp); }
HostObject NewBluePaletteQVX() { return NewTablePalette(FillBlueRamp); }
HostObject NewWindowsPaletteQVX() { return NewTablePalette(FillWindowsTable); }
HostObject NewPalmPaletteQVX() { return NewTablePalette(FillPalmTable); }

HostObject NewSystemPaletteQVX() {
    return NewFilledPalette([](PaletteData& data) {
        os::PaletteEntry system[kPaletteEntries] = {};
        const int64_t n = os::systemPalette(system, kPaletteEntries);
        if (n < 0) return FillWindowsTable(data.entries);
        // The count is kept to its low 16 bits; the table holds at most 256 of them.
        data.count = static_cast<int32_t>(n & 0xFFFF);
        for (int32_t i = 0; i < data.count && i < kPaletteEntries; ++i)
            data.entries[i] = HostColor{system[i].red} << 16 | HostColor{system[i].green} << 8 | system[i].blue;
    });
}

HostObject NewPaletteQVX(int32_t count) {
    return NewFilledPalette([count](PaletteData& data) { data.count = count; });
}

HostObject PicturePaletteQVX(HostPicture) { return nullptr; }
void SetPicturePaletteQVX(HostPicture, HostObject) {}
