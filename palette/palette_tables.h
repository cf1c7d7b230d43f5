// The colour tables of the palette factories and the distinct-colour count, over
// plain arrays of 256 0x00RRGGBB entries.
#pragma once

#include <cstdint>

constexpr int kPaletteEntries = 256;

// Entry m for m = 0..255.
void FillGreyRamp(uint32_t entries[kPaletteEntries]);   // red = green = blue = m
void FillRedRamp(uint32_t entries[kPaletteEntries]);    // m << 16
void FillGreenRamp(uint32_t entries[kPaletteEntries]);  // m << 8
void FillBlueRamp(uint32_t entries[kPaletteEntries]);   // m
// Entries 0..215: every mix of the levels 255, 204, ..., 0, from white down to
// black, blue changing fastest; entries 216..255 are left as they are.
void FillWebCube(uint32_t entries[kPaletteEntries]);
// 215 cube colours without black (blue major), 15 greys and dark colours, then
// black up to entry 255.
void FillPalmTable(uint32_t entries[kPaletteEntries]);
// The 256 colours of the Windows table.
void FillWindowsTable(uint32_t entries[kPaletteEntries]);

// The number of distinct 32-bit values among the first count entries: count when
// it is 1 or less, and at most 256 entries are read.
int32_t CountDistinct(const uint32_t entries[kPaletteEntries], int32_t count);

// The depth of a picture that suits count colours: 1, 2, 4 or 8, or 0 when
// count is not in 1..256.
int32_t DepthForColors(int32_t count);
