/*
 * Reads a 3D colour table from text and samples it at the points of another lattice. parseCube
 * goes line by line, takes keywords and data points, and throws at the first line that breaks a
 * rule. What it returns has at least 2 points per axis, a full set of values and a non-empty
 * domain, and resampleCube relies on all three without checking again. Sampling places each input
 * channel on its axis, then blends the eight surrounding points.
 */
#include "host/cube_file.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <stdexcept>

namespace subhost {
namespace {

[[noreturn]] void malformed(int line, const std::string& why) {
    throw std::runtime_error("malformed .cube file, line " + std::to_string(line) + ": " + why);
}

// Three numbers and nothing else.
bool readTriple(std::istringstream& in, double out[3]) {
    // On failure some of out may already be overwritten, even in the cube itself; the callers
    // throw, so a half-read triple is never used.
    for (int i = 0; i < 3; ++i)
        if (!(in >> out[i]) || !std::isfinite(out[i])) return false;
    std::string rest;
    return !(in >> rest);
}

// Where a channel value falls on one axis of the cube: the lower point and the
// distance past it as numerator / denominator, so that exact inputs stay exact.
struct AxisPosition {
    int lower;
    double numerator, denominator;
};

// Example: 33 points, domain 0 to 1, step 8, index 4. The value is 32, scaled is 32 x 32 = 1024
// and the denominator 255, so lower is 4 and the numerator 1024 - 1020 = 4: the input lies 4/255
// past point 4.
AxisPosition position(const Cube& cube, int axis, int index, int step) {
    const double value = std::min(step * index, 255);
    const double denominator = 255.0 * (cube.domainMax[axis] - cube.domainMin[axis]);
    const double scaled = (value - 255.0 * cube.domainMin[axis]) * (cube.size - 1);
    if (scaled <= 0) return {0, 0, denominator};
    // The top end is the last cell's full width, not a cell of its own, because resampleCube also
    // reads the point at lower + 1.
    if (scaled >= denominator * (cube.size - 1)) return {cube.size - 2, denominator, denominator};
    // The limit keeps lower + 1 on the axis should the quotient round up to the last point.
    int lower = std::min(static_cast<int>(std::floor(scaled / denominator)), cube.size - 2);
    return {lower, scaled - lower * denominator, denominator};
}

double lerp(double a, double b, const AxisPosition& p) {
    // The two ends return the point itself, free of the rounding that a + (b - a) can bring.
    if (p.numerator == 0) return a;
    if (p.numerator == p.denominator) return b;
    return a + (b - a) * p.numerator / p.denominator;
}

}  // namespace

Cube parseCube(const std::string& text) {
    Cube cube;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        // getline stops at the line feed only, so a file with CR LF line ends leaves the CR
        // behind.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream in(line);
        std::string word;
        if (!(in >> word) || word[0] == '#') continue;
        if (word == "TITLE") continue;
        if (word == "LUT_3D_SIZE") {
            int size = 0;
            std::string rest;
            if (cube.size || !(in >> size) || (in >> rest) || size < 2 || size > 65)
                malformed(number, "LUT_3D_SIZE must be given once, from 2 to 65");
            cube.size = size;
        } else if (word == "LUT_1D_SIZE") {
            malformed(number, "a 1D table, not a 3D one");
        } else if (word == "DOMAIN_MIN" || word == "DOMAIN_MAX") {
            if (!readTriple(in, word == "DOMAIN_MIN" ? cube.domainMin : cube.domainMax))
                malformed(number, word + " needs three numbers");
        } else {
            double rgb[3];
            // A fresh stream, since reading word has already taken the first number out of the
            // other one.
            std::istringstream data(line);
            if (!cube.size) malformed(number, "data before LUT_3D_SIZE");
            if (!readTriple(data, rgb)) malformed(number, "expected three numbers");
            // Tested before the insert, so the first surplus point is reported at its own line. A
            // size of 2 allows 8 points, 24 numbers.
            if (cube.values.size() >= static_cast<std::size_t>(cube.size) * cube.size * cube.size * 3)
                malformed(number, "more points than LUT_3D_SIZE gives");
            cube.values.insert(cube.values.end(), rgb, rgb + 3);
        }
    }
    if (!cube.size) malformed(number, "no LUT_3D_SIZE");
    const std::size_t expected = static_cast<std::size_t>(cube.size) * cube.size * cube.size * 3;
    if (cube.values.size() != expected)
        malformed(number, std::to_string(cube.values.size() / 3) + " points where LUT_3D_SIZE gives " +
                              std::to_string(expected / 3));
    // Left until the end because either bound may be missing or come in any order; a default then
    // stands in for it.
    for (int axis = 0; axis < 3; ++axis)
        if (!(cube.domainMin[axis] < cube.domainMax[axis])) malformed(number, "DOMAIN_MIN must lie below DOMAIN_MAX");
    return cube;
}

// Four blends along red, two along green and one along blue. channel is 0, 1 or 2 and is not
// checked.
double resampleCube(const Cube& cube, int r, int g, int b, int channel, int step) {
    const AxisPosition pr = position(cube, 0, r, step), pg = position(cube, 1, g, step), pb = position(cube, 2, b, step);
    auto at = [&](int dr, int dg, int db) {
        // With 33 points per axis, red 1, green 2, blue 3 is point (3 x 33 + 2) x 33 + 1 = 3334.
        const std::size_t point =
            (static_cast<std::size_t>(pb.lower + db) * cube.size + (pg.lower + dg)) * cube.size + (pr.lower + dr);
        return 255.0 * cube.values[point * 3 + channel];
    };
    double face[2];
    for (int db = 0; db < 2; ++db) {
        const double g0 = lerp(at(0, 0, db), at(1, 0, db), pr);
        const double g1 = lerp(at(0, 1, db), at(1, 1, db), pr);
        face[db] = lerp(g0, g1, pg);
    }
    return lerp(face[0], face[1], pb);
}

}  // namespace subhost
