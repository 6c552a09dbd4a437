// The five benchmark scenes S1-S5 as lists of drawing calls, generated from
// a fixed linear congruential sequence (bench/scenes.tcl holds the same
// generator in Tcl), and the two independent programs that draw them: stock
// AGG called directly and cairo's image surface.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

constexpr int kWidth = 1024, kHeight = 768, kStride = 4096;

/// Straight alpha, sRGB-coded bytes, as the scripts write them.
struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
};

enum class Op {
    Clear,        ///< c1
    LineWidth,    ///< v[0]
    LineCap,      ///< v[0]
    LineColor,    ///< c1
    FillColor,    ///< c1
    FillEvenOdd,  ///< v[0]
    Line,         ///< v[0..3]
    Ellipse,      ///< v[0..3]
    RoundedRect,  ///< v[0..4]
    Rectangle,    ///< v[0..3]
    LinearGradient,  ///< v[0..3], c1, c2
    RadialGradient,  ///< v[0..2], c1, c2
    Polygon,      ///< points
    Polyline,     ///< points
    TextFlip,     ///< v[0]
    Font,         ///< text (family), v[0] (height)
    Text,         ///< v[0..1], text
};

struct Call {
    Op op = Op::Clear;
    double v[5]{};
    Rgba c1, c2;
    std::vector<double> points;
    std::string text;
    bool more = false;  ///< a setting continued on the same configure call
};

struct Scene {
    std::string name;
    std::vector<Call> calls;
};

/// Scene 1 to 5.
Scene makeScene(int n);

/// The scene's calls as the Tcl generator writes them (one per line;
/// settings marked `more` share one configure call).
std::string tclBody(const Scene& s);

/// Stock AGG: draws the scene into a kWidth x kHeight BGRA buffer of stride
/// kStride. Returns false for a scene it has no drawing for.
bool drawStockAgg(const Scene& s, std::uint8_t* pixels);

/// cairo's image surface, closest settings.
bool drawCairo(const Scene& s, std::uint8_t* pixels);

}  // namespace bench
