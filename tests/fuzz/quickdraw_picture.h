// Version 2 QuickDraw pictures written for the call harness and the soak: a frame,
// the given opcodes and OpEndPic, as the QuickDraw import reads them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fuzz {

struct PictFrame {
    int16_t top, left, bottom, right;
};

inline std::string quickDrawPicture(PictFrame frame, const std::vector<uint16_t>& opcodes) {
    std::vector<uint16_t> words = {0, static_cast<uint16_t>(frame.top), static_cast<uint16_t>(frame.left),
                                   static_cast<uint16_t>(frame.bottom), static_cast<uint16_t>(frame.right),
                                   0x0011, 0x02FF, 0x0C00};
    words.insert(words.end(), 12, 0);  // the header's 24 bytes
    words.insert(words.end(), opcodes.begin(), opcodes.end());
    words.push_back(0x00FF);
    std::string bytes;
    for (uint16_t w : words) {
        bytes.push_back(static_cast<char>(w >> 8));
        bytes.push_back(static_cast<char>(w & 0xFF));
    }
    return bytes;
}

// A frame of width x height at (left, top) filled in one colour (16 bits a channel)
// with a rectangle of another inside it.
inline std::string twoColourPicture(int16_t left, int16_t top, int16_t width, int16_t height, uint16_t red,
                                    uint16_t green, uint16_t blue) {
    const int16_t right = static_cast<int16_t>(left + width), bottom = static_cast<int16_t>(top + height);
    return quickDrawPicture({top, left, bottom, right},
                            {0x001A, red, green, blue, 0x0031, static_cast<uint16_t>(top), static_cast<uint16_t>(left),
                             static_cast<uint16_t>(bottom), static_cast<uint16_t>(right),  //
                             0x001A, 0, 0, 0, 0x0031, static_cast<uint16_t>(top + height / 3),
                             static_cast<uint16_t>(left + width / 3), static_cast<uint16_t>(bottom - height / 3),
                             static_cast<uint16_t>(right - width / 3)});
}

}  // namespace fuzz
