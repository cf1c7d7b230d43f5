// The gallery's test card, drawn in code: grey and channel ramps, a hue sweep,
// patches of the primaries and secondaries, and a photo-like landscape with grain.
// No text, so that turned and mirrored results read at a glance.
#pragma once

#include "host/picture_files.h"

namespace subhost {

constexpr int32_t kTestCardWidth = 320;
constexpr int32_t kTestCardHeight = 240;

Image testCard();

// Companions for the calls that take more than one picture, of the card's size:
// the card's colours in another arrangement, and a soft round mask.
Image testCardCompanion();
Image testCardMask();

}  // namespace subhost
