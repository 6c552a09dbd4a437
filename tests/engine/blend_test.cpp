// The engine's 8-bit blend arithmetic, coverage table, colour conversion and
// gradient tables, checked against their reference formulas over every input
// where the domain is small; the joins handed to the stroker; and drawing that
// must stay safe on wild input.
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "agg_gamma_lut.h"

#include "engine/AggKit.h"

namespace {

using vellum::AggKit;
using vellum::Color;

// Reference formulas
// ----------------------------------------------------------------------------

int m(int a, int b) {
    // Divides a * b by 255 and rounds, without a division: 128 is the rounding half, and adding t
    // >> 8 corrects for shifting by 256 instead of 255. For m(200, 255), t is 51128, t >> 8 is
    // 199, and 51327 >> 8 gives 200.
    int t = a * b + 128;
    return (t + (t >> 8)) >> 8;
}
int lerp(int p, int q, int a) {
    // The same rounding on a signed difference. Right shifts of negative values round down, so
    // falling values need the extra -1: lerp(128, 0, 1) has t = -1, both shifts give -1 and the
    // result is 127; without it t would be 0 and the result 128, though the exact step is
    // -128/255, nearer to -1.
    int t = (q - p) * a + 128 - (p > q ? 1 : 0);
    return std::uint8_t(p + ((t + (t >> 8)) >> 8));
}
// For a q that already carries its alpha: p keeps the share a leaves uncovered and q is added
// whole, so prelerp(255, 128, 128) is 255 + 128 - 128 = 255. With q above a the sum can pass 255;
// the cast wraps it to a byte, as AGG's byte result does.
int prelerp(int p, int q, int a) { return std::uint8_t(p + q - m(p, a)); }

// Fields stand in the views' memory order, blue first, unlike Color and agg::rgba8, which start
// with red. They are ints so that the arithmetic stays signed and failures print numbers, not
// characters.
struct Px {
    int b, g, r, a;
    bool operator==(const Px&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Px& p) {
    return o << "(" << p.b << "," << p.g << "," << p.r << "," << p.a << ")";
}

/// The plain view: a straight colour c with coverage k over pixel d.
Px plainRef(Px d, Px c, int k) {
    // A colour with alpha 0 leaves the pixel untouched, whatever its other channels hold.
    if (c.a == 0) return d;
    if (c.a == 255 && k == 255) return {c.b, c.g, c.r, 255};
    int a = m(c.a, k);
    // Colour channels move towards c by the covered alpha a, while alpha accumulates: d.a = 128
    // with a = 128 gives 128 + 128 - 64 = 192.
    return {lerp(d.b, c.b, a), lerp(d.g, c.g, a), lerp(d.r, c.r, a), prelerp(d.a, a, a)};
}

/// The premultiplied view: a premultiplied colour c with coverage k over d.
Px preRef(Px d, Px c, int k) {
    if (c.a == 0) return d;
    if (c.a == 255 && k == 255) return {c.b, c.g, c.r, 255};
    // Coverage has to scale the colour channels as well as alpha, since they are premultiplied.
    // With c.a = 200, c.b = 100 and k = 128, a is 100 and the blue added is 50; over d.b = 255
    // that gives 255 + 50 - 100 = 205.
    int a = m(c.a, k);
    return {prelerp(d.b, m(c.b, k), a), prelerp(d.g, m(c.g, k), a), prelerp(d.r, m(c.r, k), a),
            prelerp(d.a, a, a)};
}

/// One pixel of a view: blends c with coverage k into d and reads it back.
template <class Pixfmt>
struct OnePixel {
    // Declaration order matters: rbuf points at bytes and pix refers to rbuf, so each must be
    // initialized after the one it uses. A copy of this struct would still draw into the
    // original's bytes.
    std::uint8_t bytes[4];
    agg::rendering_buffer rbuf{bytes, 1, 1, 4};
    Pixfmt pix{rbuf};
    Px blend(Px d, Px c, int k) {
        // All four bytes are rewritten on each call, so one object serves any number of blends
        // without carrying state over.
        bytes[0] = d.b, bytes[1] = d.g, bytes[2] = d.r, bytes[3] = d.a;
        agg::int8u cover = agg::int8u(k);
        pix.blend_solid_hspan(0, 0, 1, agg::rgba8(c.r, c.g, c.b, c.a), &cover);
        return {bytes[0], bytes[1], bytes[2], bytes[3]};
    }
};

// Blend arithmetic
// ----------------------------------------------------------------------------

TEST(Blend, ProductsMatchAgg) {
    for (int a = 0; a < 256; ++a)
        for (int b = 0; b < 256; ++b)
            ASSERT_EQ(m(a, b), agg::rgba8::multiply(a, b)) << "m(" << a << ", " << b << ")";
    // All 16,777,216 triples, including those where q exceeds a and prelerp wraps. ASSERT stops at
    // the first mismatch instead of reporting millions.
    for (int p = 0; p < 256; ++p)
        for (int q = 0; q < 256; ++q)
            for (int a = 0; a < 256; ++a) {
                ASSERT_EQ(lerp(p, q, a), agg::rgba8::lerp(p, q, a)) << "lerp(" << p << ", " << q << ", " << a << ")";
                ASSERT_EQ(prelerp(p, q, a), agg::rgba8::prelerp(p, q, a))
                    << "prelerp(" << p << ", " << q << ", " << a << ")";
            }
    // A fixed value that does not depend on AGG: full coverage must leave a byte unchanged.
    EXPECT_EQ(m(200, 255), 200);
}

// Every alpha with every coverage, then every pixel byte with every colour
// byte and alpha at full coverage (the three colour channels and the alpha
// channel see the same byte, so each call checks all four formulas).
template <class Pixfmt, class Ref>
void checkView(Ref ref, bool premultiplied) {
    OnePixel<Pixfmt> px;
    // An empty, a partly transparent and an opaque pixel, so that the alpha formula is met at both
    // ends and between.
    const Px starts[] = {{0, 0, 0, 0}, {40, 90, 200, 230}, {255, 255, 255, 255}};
    for (Px d : starts)
        for (int a = 0; a < 256; ++a)
            for (int k = 0; k < 256; ++k) {
                // The premultiplied channels are derived from a, so none exceeds it: a = 200 gives
                // 200, 100 and 60. The plain colour can stay fixed, because its channels are
                // independent of alpha.
                Px c{premultiplied ? a : 255, premultiplied ? a / 2 : 128, premultiplied ? m(a, 77) : 7, a};
                Px got = px.blend(d, c, k), want = ref(d, c, k);
                ASSERT_EQ(got, want) << "pixel " << d << " colour " << c << " coverage " << k;
            }
    for (int dv = 0; dv < 256; ++dv)
        for (int cv = 0; cv < 256; ++cv)
            for (int a = 0; a < 256; ++a) {
                if (premultiplied && cv > a) continue;  // not a premultiplied colour
                Px d{dv, dv, dv, dv}, c{cv, cv, cv, a};
                Px got = px.blend(d, c, 255), want = ref(d, c, 255);
                ASSERT_EQ(got, want) << "pixel " << d << " colour " << c << " coverage 255";
            }
}

TEST(Blend, PlainViewMatchesFormula) { checkView<vellum::PixfmtPlain>(plainRef, false); }

TEST(Blend, PremultipliedViewMatchesFormula) { checkView<vellum::PixfmtPre>(preRef, true); }

TEST(Blend, SrgbTable) {
    const std::uint8_t* t = vellum::srgbToLinearTable();
    // Fixed samples, independent of the curve formula used in the next test.
    const int in[] = {0, 64, 128, 192, 255}, out[] = {0, 13, 55, 134, 255};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(t[in[i]], out[i]) << "entry " << in[i];
}

// Every entry is the sRGB curve rounded to a byte, and AGG's own table for
// 8-bit linear values holds the same bytes.
TEST(Blend, SrgbTableIsTheCurveEverywhere) {
    const std::uint8_t* t = vellum::srgbToLinearTable();
    for (int i = 0; i < 256; ++i) {
        double x = i / 255.0;
        // The curve is straight up to 0.04045, which covers entries 0 to 10, and a power above.
        // Entry 128 has x = 0.502 and l = 0.2159, so 55.04 rounds to 55.
        double l = x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
        EXPECT_EQ(t[i], int(std::floor(255.0 * l + 0.5))) << "entry " << i;
        EXPECT_EQ(t[i], agg::sRGB_conv<agg::int8u>::rgb_from_sRGB(agg::int8u(i))) << "entry " << i;
    }
}

// The engine, with its internals in reach
// ----------------------------------------------------------------------------

struct Kit : AggKit {
    using AggKit::mtx_;
    using AggKit::path_;
    using AggKit::ras_;
    using AggKit::stroke_;
};

TEST(Coverage, TableFromMasterAlphaAndGamma) {
    // The last two alphas lie outside 0 to 1 and must behave as clamped: with 2.0, entry 127 gives
    // 254 and every entry from 128 on gives 255.
    const double cases[][2] = {{1.0, 1.0}, {0.5, 1.0}, {1.0, 2.0}, {0.7, 0.5}, {2.0, 1.0}, {-0.5, 1.0}};
    for (auto [alpha, gamma] : cases) {
        Kit k;
        k.setMasterAlpha(alpha);
        k.setAntiAliasGamma(gamma);
        for (int i = 0; i < 256; ++i) {
            // Gamma is applied to the coverage before alpha scales it, and the clamp comes last.
            // Alpha 0.5 at entry 255 gives 127.5, which rounds up to 128.
            double v = std::fmax(0.0, std::fmin(1.0, alpha * std::pow(i / 255.0, gamma)));
            int want = int(std::floor(255.0 * v + 0.5));
            ASSERT_EQ(int(k.ras_.apply_gamma(i)), want) << "alpha " << alpha << " gamma " << gamma << " entry " << i;
        }
    }
}

/// The vertices a stroke converter gives, as x, y pairs.
template <class Stroke>
std::vector<double> outline(Stroke& s) {
    std::vector<double> v;
    double x, y;
    s.rewind(0);
    // Commands that carry no point, such as the end of a polygon, are skipped; rewinding first
    // lets the same converter be read again after a change of join.
    for (unsigned cmd; !agg::is_stop(cmd = s.vertex(&x, &y));)
        if (agg::is_vertex(cmd)) v.push_back(x), v.push_back(y);
    return v;
}

TEST(Stroke, JoinsOutsideTheTableTakeTheStrokersOwnBevel) {
    // An almost straight corner: bevel_join draws it as one miter point, a
    // value the stroker does not know as two bevel points.
    agg::path_storage path;
    path.move_to(0, 0);
    path.line_to(10, 0);
    path.line_to(20, 0.001);
    agg::conv_curve<agg::path_storage> curve(path);
    agg::conv_stroke<agg::conv_curve<agg::path_storage>> ref(curve);
    // The outline includes the caps, so the reference must use the cap a new Kit strokes with,
    // which the loop below leaves at its default.
    ref.line_cap(agg::round_cap);
    ref.line_join(agg::line_join_e(5));
    const std::vector<double> unknown = outline(ref);
    ref.line_join(agg::bevel_join);
    // Guards the test itself: if both joins gave the same outline, the comparison below could not
    // tell them apart.
    ASSERT_NE(outline(ref), unknown);
    std::vector<std::uint8_t> mem(32 * 4 * 4);
    for (int join : {-1, 5, 7, 99}) {
        Kit k;
        k.attach(mem.data(), 32, 4, 128);  // without a target nothing is stroked
        k.path_.concat_path(path);
        k.setLineJoin(vellum::LineJoin(join));
        k.drawPath(vellum::DrawPathFlag::StrokeOnly);
        // Reading stroke_ again walks the source path once more, so this also relies on drawPath
        // leaving the path in place.
        EXPECT_EQ(outline(k.stroke_), unknown) << "join " << join;
    }
}

// Gradient tables
// ----------------------------------------------------------------------------

agg::rgba8 conv(Color c) { return vellum::toLinear(c); }
agg::rgba8 conv(agg::rgba8 c) { return vellum::toLinear(Color{c.r, c.g, c.b, c.a}); }
agg::rgba8 blend(Color a, Color b, double t) {
    // Interpolates the colour bytes first and converts to linear afterwards; the order shows.
    // Halfway from black to white is byte 128, which the table turns into 55, while mixing
    // converted colours would give 128.
    return conv(agg::rgba8(a.r, a.g, a.b, a.a).gradient(agg::rgba8(b.r, b.g, b.b, b.a), t));
}
bool same(agg::rgba8 a, agg::rgba8 b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

const Color kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255};
const Color kBlack{0, 0, 0, 255}, kWhite{255, 255, 255, 255};

TEST(Gradient, TwoColourTables) {
    Kit k;
    k.fillLinearGradient(0, 0, 100, 0, kRed, kBlue);
    k.lineLinearGradient(0, 0, 100, 0, kRed, kBlue);
    const auto& f = k.fillPaint().table;
    const auto& l = k.linePaint().table;
    EXPECT_TRUE(same(f[0], conv(kRed)));
    EXPECT_TRUE(same(f[255], conv(kBlue)));
    // The two sides are spaced differently. Fill entries 1 to 254 run from 0/254 to 253/254 and
    // entry 255 is the end colour itself; line entries run from 0 to 255/256, so the last one
    // stops short of it, as the check on l[255] demands.
    for (int i = 1; i < 255; ++i) ASSERT_TRUE(same(f[i], blend(kRed, kBlue, (i - 1) / 254.0))) << "fill entry " << i;
    for (int i = 0; i < 256; ++i) ASSERT_TRUE(same(l[i], blend(kRed, kBlue, i / 256.0))) << "line entry " << i;
    EXPECT_FALSE(same(l[255], conv(kBlue)));
    // Setting a gradient leaves the solid fill colour at its default.
    EXPECT_EQ(k.fillColor(), kBlack);
    EXPECT_EQ(k.fillPaint().kind, vellum::PaintKind::Linear);
}

TEST(Gradient, HardStepsAndProfiles) {
    // {profile, first entry of c2} for the fill side and the line side.
    const struct {
        // A step of 256 means that no entry holds the second colour. The fill and line sides may
        // differ by one entry, as at -0.5, so each has its own expectation.
        double profile;
        int fillStep, lineStep;
    } cases[] = {{0.0, 129, 129}, {-0.5, 192, 193}, {-1.0, 256, 256}};
    for (auto c : cases) {
        Kit k;
        k.fillLinearGradient(0, 0, 100, 0, kBlack, kWhite, c.profile);
        k.lineLinearGradient(0, 0, 100, 0, kBlack, kWhite, c.profile);
        for (int i = 0; i < 256; ++i) {
            ASSERT_TRUE(same(k.fillPaint().table[i], conv(i < c.fillStep ? kBlack : kWhite)))
                << "profile " << c.profile << " fill entry " << i;
            ASSERT_TRUE(same(k.linePaint().table[i], conv(i < c.lineStep ? kBlack : kWhite)))
                << "profile " << c.profile << " line entry " << i;
        }
    }
    // Ramps reaching beyond the table stay inside its 256 entries.
    const double wild[] = {-1.0, 2.0, 1e12, -1e300, std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::infinity()};
    // What is asserted is that both calls return and the line paint becomes radial; the contents
    // of the tables are not compared.
    for (double p : wild) {
        Kit k;
        k.fillLinearGradient(0, 0, 100, 0, kBlack, kWhite, p);
        k.lineRadialGradient(0, 0, 100, kBlack, kWhite, p);
        EXPECT_EQ(k.linePaint().kind, vellum::PaintKind::Radial) << "profile " << p;
    }
}

TEST(Gradient, ThreeColourTable) {
    Kit k;
    k.fillRadialGradient(50, 50, 20, kRed, kGreen, kBlue);
    const auto& t = k.fillPaint().table;
    EXPECT_TRUE(same(t[0], conv(kRed)));
    // The middle colour stands twice, because each half has 128 entries and reaches both of its
    // ends: entry 127 is 127/127 of the first ramp and entry 128 is 0/127 of the second.
    EXPECT_TRUE(same(t[127], conv(kGreen)));
    EXPECT_TRUE(same(t[128], conv(kGreen)));
    EXPECT_TRUE(same(t[255], conv(kBlue)));
    for (int i = 0; i < 128; ++i) ASSERT_TRUE(same(t[i], blend(kRed, kGreen, i / 127.0))) << "entry " << i;
    for (int i = 128; i < 256; ++i) ASSERT_TRUE(same(t[i], blend(kGreen, kBlue, (i - 128) / 127.0))) << "entry " << i;
}

TEST(Gradient, RadialGeometryIsAScreenCircle) {
    Kit k;
    k.mtx_ = agg::trans_affine_scaling(2, 1);
    k.fillRadialGradient(10, 20, 10, kRed, kBlue);
    // The radius is taken from the vector (10, 10), which the matrix turns into (20, 10): its
    // length 22.36 times 0.7071068 is about 15.81. The tolerance is tighter than the rounding of
    // that constant, so test and engine must use the same digits.
    EXPECT_NEAR(k.fillPaint().d2, std::sqrt(20.0 * 20.0 + 10.0 * 10.0) * 0.7071068, 1e-12);
    double x = 20, y = 20;
    // The paint's matrix leads from screen back to gradient space. The centre (10, 20) lies at
    // (20, 20) on screen and must come back as the origin.
    k.fillPaint().matrix.transform(&x, &y);
    EXPECT_DOUBLE_EQ(x, 0.0);
    EXPECT_DOUBLE_EQ(y, 0.0);
}

// Safety on wild input
// ----------------------------------------------------------------------------

/// A target with a guard band around it: nothing may be written outside.
struct Guarded {
    static constexpr int w = 16, h = 16, pad = 256;
    // mem is declared before k, so it exists when the constructor attaches it and outlives the kit
    // that points into it. The guard is 256 bytes, four rows of the target, on either side.
    std::vector<std::uint8_t> mem = std::vector<std::uint8_t>(w * h * 4 + 2 * pad, 0xA5);
    Kit k;
    Guarded() { k.attach(mem.data() + pad, w, h, w * 4); }
    bool guardsIntact() const {
        // Walks both guards at once, i bytes in from each end. The pixels between them are not
        // looked at, so drawing nothing passes too.
        for (int i = 0; i < pad; ++i)
            if (mem[i] != 0xA5 || mem[mem.size() - 1 - i] != 0xA5) return false;
        return true;
    }
};

TEST(Safety, WildCoordinatesDrawWithinTheTarget) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    // 8388608 is 2 to the 23rd; in AGG's 1/256 pixel units it becomes 2 to the 31st, one more than
    // a signed 32-bit integer holds.
    const double values[] = {nan, inf, -inf, 1e300, -1e300, 1e12, 8388608.0, -8388608.0};
    for (double v : values)
        for (int shape = 0; shape < 3; ++shape) {
            Guarded g;
            auto& p = g.k.path_;
            p.move_to(2, 2);
            // Shape 0 puts the value into line ends, shape 1 into curve control points, and shape
            // 2 into the start of a second subpath.
            if (shape == 0) p.line_to(v, 8), p.line_to(8, v);
            if (shape == 1) p.curve3(v, v, 12, 12), p.curve4(3, v, v, 4, 14, 2);
            if (shape == 2) p.move_to(v, v), p.line_to(12, 3), p.line_to(3, 12);
            p.close_polygon();
            g.k.setLineWidth(3);
            g.k.drawPath();
            // The same path is drawn again with the wild value as its width, so coordinates and
            // width are wild together.
            g.k.setLineWidth(v);
            g.k.drawPath(vellum::DrawPathFlag::StrokeOnly);
            EXPECT_TRUE(g.guardsIntact()) << "value " << v << " shape " << shape;
        }
}

TEST(Safety, WildMatricesAndGradients) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // In turn: not a number, very large, vanishingly small, without an inverse, and shifted far
    // off the target.
    const agg::trans_affine matrices[] = {agg::trans_affine(nan, 0, 0, 1, 0, 0), agg::trans_affine_scaling(1e200),
                                          agg::trans_affine_scaling(1e-200), agg::trans_affine(0, 0, 0, 0, 0, 0),
                                          agg::trans_affine_translation(1e15, -1e15)};
    for (const auto& mtx : matrices) {
        Guarded g;
        g.k.path_.move_to(1, 1);
        g.k.path_.curve4(20, 1, 20, 20, 1, 20);
        g.k.path_.close_polygon();
        g.k.mtx_ = mtx;
        // The gradients are set while the wild matrix is in force, since their geometry is
        // computed from it at that moment. Their own sizes are extreme too: a length of 1e-300 and
        // a radius of 1e300.
        g.k.fillLinearGradient(0, 0, 1e-300, 0, kRed, kBlue);
        g.k.lineRadialGradient(1e30, 0, 1e300, kRed, kGreen, kBlue);
        g.k.drawPath();
        // Back at identity the shape lies over the target again, and the second draw uses paints
        // still holding what the wild matrix produced.
        g.k.mtx_.reset();
        g.k.drawPath();
        EXPECT_TRUE(g.guardsIntact()) << "matrix " << mtx.sx << " " << mtx.tx;
    }
}

}  // namespace
