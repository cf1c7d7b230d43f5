// Everything here is plain arithmetic on pixel positions, so the card is the same
// on every build and every run.
#include "host/test_card.h"

#include <algorithm>
#include <cmath>

namespace subhost {
namespace {

uint32_t rgb(double r, double g, double b) {
    auto channel = [](double v) { return static_cast<uint32_t>(std::clamp(v, 0.0, 255.0)); };
    return channel(r) << 16 | channel(g) << 8 | channel(b);
}

// A fully saturated hue, 0 to 1 around the colour circle.
void hue(double h, double& r, double& g, double& b) {
    double x = h * 6;
    r = std::clamp(std::fabs(x - 3) - 1, 0.0, 1.0);
    g = std::clamp(2 - std::fabs(x - 2), 0.0, 1.0);
    b = std::clamp(2 - std::fabs(x - 4), 0.0, 1.0);
}

// Grain: a small signed offset from a hash of the position.
double grain(int32_t x, int32_t y) {
    uint32_t h = static_cast<uint32_t>(x) * 0x9E3779B1u ^ static_cast<uint32_t>(y) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return static_cast<double>(h & 0xFF) / 255.0 * 16 - 8;
}

// Sky with a sun, far and near hills, in a box of w x h; (x, y) inside it.
uint32_t landscape(int32_t x, int32_t y, int32_t w, int32_t h) {
    double u = static_cast<double>(x), v = static_cast<double>(y);
    double far = h * 0.52 + 9 * std::sin(u * 0.045) + 4 * std::sin(u * 0.13 + 2);
    double near = h * 0.70 + 14 * std::sin(u * 0.028 + 1) + 3 * std::sin(u * 0.21);
    double n = grain(x, y);
    if (v >= near) {
        double depth = (v - near) / (h - near + 1);
        return rgb(70 - 40 * depth + n, 135 - 60 * depth + n, 45 - 20 * depth + n);
    }
    if (v >= far) {
        double depth = (v - far) / (near - far + 1);
        return rgb(95 + 20 * depth + n / 2, 125 + 15 * depth + n / 2, 120 - 30 * depth + n / 2);
    }
    double t = v / (h * 0.6);
    double r = 45 + 165 * t, g = 95 + 130 * t, b = 175 + 70 * t;
    double dx = u - w * 0.72, dy = v - h * 0.24;
    double d = std::sqrt(dx * dx + dy * dy);
    double glow = d < 16 ? 1 : std::exp(-(d - 16) / 14);
    return rgb(r + (255 - r) * glow, g + (232 - g) * glow, b + (160 - b) * glow);
}

}  // namespace

Image testCard() {
    const int32_t w = kTestCardWidth, h = kTestCardHeight;
    Image image{w, h, std::vector<uint32_t>(static_cast<std::size_t>(w) * h)};
    const uint32_t patches[8] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x00FFFF, 0xFF00FF, 0xFFFF00, 0x000000};
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            double ramp = 255.0 * x / (w - 1);
            uint32_t& p = image.pixels[static_cast<std::size_t>(y) * w + x];
            if (y < 24) {
                p = rgb(ramp, ramp, ramp);
            } else if (y < 60) {
                int channel = (y - 24) / 12;  // red, green, blue ramps
                p = static_cast<uint32_t>(ramp) << (16 - 8 * channel);
            } else if (y < 100) {
                double r, g, b, fade = (y - 60) / 40.0;  // towards white below
                hue(static_cast<double>(x) / w, r, g, b);
                p = rgb(255 * (r + (1 - r) * fade * 0.8), 255 * (g + (1 - g) * fade * 0.8),
                        255 * (b + (1 - b) * fade * 0.8));
            } else if (x < 100) {
                p = patches[(x / 50) * 4 + std::min((y - 100) / 35, 3)];
            } else {
                p = landscape(x - 100, y - 100, w - 100, h - 100);
            }
        }
    }
    return image;
}

Image testCardCompanion() {
    Image card = testCard();
    Image image = card;
    // The card upside down, each colour's channels turned round (red to green to blue).
    for (int32_t y = 0; y < card.height; ++y)
        for (int32_t x = 0; x < card.width; ++x) {
            uint32_t c = card.pixels[static_cast<std::size_t>(card.height - 1 - y) * card.width + x];
            image.pixels[static_cast<std::size_t>(y) * card.width + x] = (c >> 8) | (c & 0xFF) << 16;
        }
    return image;
}

Image testCardMask() {
    const int32_t w = kTestCardWidth, h = kTestCardHeight;
    Image image{w, h, std::vector<uint32_t>(static_cast<std::size_t>(w) * h)};
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            double dx = (x - w / 2.0) / (w / 2.0), dy = (y - h / 2.0) / (h / 2.0);
            double v = 255 * std::clamp(1.4 - 1.4 * std::sqrt(dx * dx + dy * dy), 0.0, 1.0);
            image.pixels[static_cast<std::size_t>(y) * w + x] = rgb(v, v, v);
        }
    return image;
}

}  // namespace subhost
