// 3D lookup tables in the ".cube" text format that colour-grading tools export,
// and their resampling onto a lattice of another size.
#pragma once

#include <string>
#include <vector>

namespace subhost {

struct Cube {
    int size = 0;  // points per axis, 2 to 65
    double domainMin[3] = {0, 0, 0};
    double domainMax[3] = {1, 1, 1};
    // Output red, green, blue per point; red's index varies fastest, then green's.
    std::vector<double> values;
};

// Throws std::runtime_error with the line at fault.
Cube parseCube(const std::string& text);

// The cube's output at lattice point (r, g, b) of a lattice whose index i stands for
// channel value step * i (clamped to 255), as a channel value on 0..255: the input
// is taken as value / 255 within the cube's domain (clamped to it), the cube is
// interpolated trilinearly, and its outputs are scaled by 255. For domains and
// outputs of few binary digits (0, 0.5, 1...) every step is exact.
double resampleCube(const Cube& cube, int r, int g, int b, int channel, int step);

}  // namespace subhost
