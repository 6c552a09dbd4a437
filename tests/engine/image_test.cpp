// The image filter weight tables, painting against AGG's pipeline put
// together step by step, the premultiplied blend of blendImage over every
// alpha and coverage, the virtual slots a drawing object overrides, and the
// order that keeps blendImage right inside one memory.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "agg_image_accessors.h"
#include "agg_rasterizer_scanline_aa.h"
#include "agg_span_image_filter_rgba.h"
#include "agg_span_interpolator_linear.h"

#include "engine/AggKit.h"

namespace {

using vellum::AggKit;
using vellum::AggPixmap;
using vellum::ImageFilter;

// The diameter is the number of source pixels a table spans along one axis, so the test can catch
// a table built for another filter.
struct FilterRow {
    ImageFilter filter;
    unsigned diameter;
};
// AGG doubles the radius after rounding it up to a whole pixel: Quadric's radius of 1.5 becomes 2
// and gives 4, the same as Bicubic's radius of 2.
const FilterRow kFilters[] = {
    {ImageFilter::Bilinear, 2}, {ImageFilter::Hanning, 2},  {ImageFilter::Hermite, 2},
    {ImageFilter::Quadric, 4},  {ImageFilter::Bicubic, 4},  {ImageFilter::Catrom, 4},
    {ImageFilter::Spline16, 4}, {ImageFilter::Spline36, 6}, {ImageFilter::Blackman144, 12},
};

/// The largest distance from one (in the table's units) of the sum of the
/// weights of one sub-pixel phase.
int worstSum(const agg::image_filter_lut& lut) {
    const agg::int16* w = lut.weight_array();
    int worst = 0;
    for (unsigned phase = 0; phase < agg::image_subpixel_scale; ++phase) {
        int sum = 0;
        // The weights of one phase lie a whole image_subpixel_scale apart, one for each source
        // pixel the filter spans. A diameter of 2 therefore adds w[phase] and w[256 + phase].
        for (unsigned k = 0; k < lut.diameter(); ++k) sum += w[k * agg::image_subpixel_scale + phase];
        worst = std::max(worst, std::abs(sum - agg::image_filter_scale));
    }
    return worst;
}

/// AGG's own table for the filter, normalised or not.
template <class F>
void reference(agg::image_filter_lut& lut, bool normalised) {
    lut.calculate(F(), normalised);
}
// AGG's filters are separate types without a common base, so the run-time value has to pick a
// template instance here. The default branch serves Blackman144, and would also serve a value with
// no case of its own.
void referenceOf(ImageFilter f, agg::image_filter_lut& lut, bool n) {
    switch (f) {
        case ImageFilter::Bilinear: return reference<agg::image_filter_bilinear>(lut, n);
        case ImageFilter::Hanning: return reference<agg::image_filter_hanning>(lut, n);
        case ImageFilter::Hermite: return reference<agg::image_filter_hermite>(lut, n);
        case ImageFilter::Quadric: return reference<agg::image_filter_quadric>(lut, n);
        case ImageFilter::Bicubic: return reference<agg::image_filter_bicubic>(lut, n);
        case ImageFilter::Catrom: return reference<agg::image_filter_catrom>(lut, n);
        case ImageFilter::Spline16: return reference<agg::image_filter_spline16>(lut, n);
        case ImageFilter::Spline36: return reference<agg::image_filter_spline36>(lut, n);
        default: return reference<agg::image_filter_blackman144>(lut, n);
    }
}

// Copies the table, because weight_array() is a bare pointer and comparing two of them would
// compare addresses. Bilinear gives 2 * 256 = 512 entries.
std::vector<agg::int16> weights(const agg::image_filter_lut& lut) {
    return {lut.weight_array(), lut.weight_array() + lut.diameter() * agg::image_subpixel_scale};
}

TEST(ImageFilter, EveryTableIsNormalisedAsAggDoesWithItsDiameter) {
    AggKit k;
    // Checked before the first setImageFilter, so this pins the table a new engine starts with.
    // The painting test relies on it for NoFilter.
    EXPECT_EQ(k.imageFilterTable().diameter(), 2u);
    int worstRaw = 0;
    for (const FilterRow& row : kFilters) {
        k.setImageFilter(row.filter);
        const agg::image_filter_lut& lut = k.imageFilterTable();
        agg::image_filter_lut normalised, raw;
        referenceOf(row.filter, normalised, true);
        referenceOf(row.filter, raw, false);
        EXPECT_EQ(lut.diameter(), row.diameter) << "filter " << int(row.filter);
        EXPECT_EQ(weights(lut), weights(normalised)) << "filter " << int(row.filter);
        // Normalised, each phase sums to one within two units: AGG mirrors
        // the normalised half of the table onto the other.
        EXPECT_LE(worstSum(lut), 2) << "filter " << int(row.filter);
        worstRaw = std::max(worstRaw, worstSum(raw));
    }
    // Keeps the limit of 2 above meaningful: at least one table that was not normalised has to
    // miss it, otherwise that check would pass without any normalising.
    EXPECT_GT(worstRaw, 2) << worstRaw;
}

// A value without a table of its own is still stored and reported by imageFilter(), while the
// weights of the filter set before it stay in use. Spline36 comes first because its diameter of 6
// differs from the initial 2, so a fall back to the initial table would show.
TEST(ImageFilter, NoFilterAndUnnamedValuesKeepTheTable) {
    AggKit k;
    k.setImageFilter(ImageFilter::Spline36);
    // A copy and not a pointer, since a later setImageFilter may rewrite the engine's table and
    // the comparison would then hold the table against itself.
    std::vector<agg::int16> before(k.imageFilterTable().weight_array(),
                                   k.imageFilterTable().weight_array() + 6 * agg::image_subpixel_scale);
    for (int v : {0, 12, -1, 10}) {
        k.setImageFilter(ImageFilter(v));
        EXPECT_EQ(int(k.imageFilter()), v);
        // Has to stop the test on failure: the copy below reads 6 * 256 weights and would run past
        // the end of a smaller table.
        ASSERT_EQ(k.imageFilterTable().diameter(), 6u);
        std::vector<agg::int16> after(k.imageFilterTable().weight_array(),
                                      k.imageFilterTable().weight_array() + 6 * agg::image_subpixel_scale);
        EXPECT_EQ(before, after) << "value " << v;
    }
}

// Painting
// ----------------------------------------------------------------------------

/// Pseudo-random premultiplied pixels (blue, green, red, alpha).
std::vector<std::uint8_t> noise(unsigned pixels, unsigned seed) {
    std::vector<std::uint8_t> px(4 * pixels);
    unsigned s = seed;
    // A linear congruential generator that relies on unsigned wrap-around. The lowest 8 bits are
    // dropped because the low bits of such a generator repeat after short periods. A fixed seed
    // gives the same pixels on every run.
    auto next = [&s] { return s = s * 1103515245u + 12345u, (s >> 8) & 0xFFFF; };
    for (unsigned i = 0; i < pixels; ++i) {
        // Keeps each colour within its alpha, as premultiplied pixels require: c is at most a, and
        // c / 2 and a - c / 3 stay between 0 and a. With a = 200 and c = 90 the pixel is {90, 45,
        // 170, 200}.
        unsigned a = next() % 256, c = a ? next() % (a + 1) : 0;
        px[4 * i] = std::uint8_t(c), px[4 * i + 1] = std::uint8_t(c / 2), px[4 * i + 2] = std::uint8_t(a - c / 3);
        px[4 * i + 3] = std::uint8_t(a);
    }
    return px;
}

/// One painting: image rectangle, destination rectangle, transformation and
/// the settings the pipeline depends on.
struct PaintCase {
    int x1, y1, x2, y2;
    double dst[4];
    double mtx[6];
    // Plain integers, so that a case can also carry values that have no enumerator, such as filter
    // 12 or resample 5.
    int filter, resample, blend;
    double masterAlpha, gamma;
    double clip[4];
};

// The rasterizer calls this once for each of its 256 coverage levels, with x from 0 to 1, and
// keeps the rounded results as its table. Master alpha 0.6 turns full coverage into 0.6 * 255 =
// 153. The cap at 1 keeps entries within a byte.
struct Coverage {
    double alpha, gamma;
    double operator()(double x) const { return std::min(1.0, alpha * std::pow(x, gamma)); }
};

template <class Fmt, class Gen>
void sweep(agg::rasterizer_scanline_aa<>& ras, const double* clip, Gen& gen, Fmt& fmt) {
    agg::renderer_base<Fmt> base(fmt);
    // The renderer clips to whole pixels, both ends included, after AGG has sorted the corners and
    // cut them to the target. The box {20.5, 16.9, 1.2, 0.6} becomes columns 1 to 20 and rows 0 to
    // 16. The fractional edges are left to the rasterizer's own clip box.
    base.clip_box(int(clip[0]), int(clip[1]), int(clip[2]), int(clip[3]));
    agg::scanline_u8 sl;
    agg::span_allocator<agg::rgba8> spans;
    agg::render_scanlines_aa(ras, sl, base, spans, gen);
}

template <class Gen>
void sweepIn(const PaintCase& c, agg::rasterizer_scanline_aa<>& ras, agg::rendering_buffer& rb, Gen& gen) {
    // Modes 0 to 23 need the pixel format that applies a compositing operation; any other value,
    // such as the 24 used in the test, takes the plain premultiplied format. The two are different
    // types, hence the two sweep instances.
    if (c.blend >= 0 && c.blend < 24) {
        vellum::PixfmtCompPre fmt(rb);
        fmt.comp_op(unsigned(c.blend));
        sweep(ras, c.clip, gen, fmt);
    } else {
        vellum::PixfmtPre fmt(rb);
        sweep(ras, c.clip, gen, fmt);
    }
}

/// The painting as the definition puts it together from AGG's parts: the
/// destination rectangle through the transformation into the rasterizer
/// (clip box, coverage table), the image matrix inverted, the edge-clamping
/// source, then the sampler the filter and the resampling rule choose.
void referencePaint(const PaintCase& c, std::vector<std::uint8_t>& target, unsigned tw, unsigned th,
                    std::vector<std::uint8_t>& image, unsigned iw, unsigned ih, agg::image_filter_lut& lut) {
    agg::rendering_buffer rb(target.data(), tw, th, int(4 * tw)), ib(image.data(), iw, ih, int(4 * iw));
    agg::trans_affine mtx(c.mtx[0], c.mtx[1], c.mtx[2], c.mtx[3], c.mtx[4], c.mtx[5]);
    agg::path_storage path;
    path.move_to(c.dst[0], c.dst[1]);
    path.line_to(c.dst[2], c.dst[1]);
    path.line_to(c.dst[2], c.dst[3]);
    path.line_to(c.dst[0], c.dst[3]);
    path.close_polygon();
    agg::conv_transform<agg::path_storage> onScreen(path, mtx);
    agg::rasterizer_scanline_aa<> ras;
    // Sorts reversed corners and limits the box to the target. It must come before add_path:
    // clip_box resets the rasterizer, and edges are clipped as they are added.
    ras.clip_box(std::max(0.0, std::min(c.clip[0], c.clip[2])), std::max(0.0, std::min(c.clip[1], c.clip[3])),
                 std::min(double(tw), std::max(c.clip[0], c.clip[2])),
                 std::min(double(th), std::max(c.clip[1], c.clip[3])));
    ras.gamma(Coverage{c.masterAlpha, c.gamma});
    ras.add_path(onScreen);

    // Three corners are enough for AGG to map the image rectangle: its (x1, y1), (x2, y1) and (x2,
    // y2) go to these points in turn. A reversed image rectangle therefore mirrors the picture.
    const double parallelogram[6] = {c.dst[0], c.dst[1], c.dst[2], c.dst[1], c.dst[2], c.dst[3]};
    agg::trans_affine m(double(c.x1), double(c.y1), double(c.x2), double(c.y2), parallelogram);
    m *= mtx;
    // Inverted only after the transformation has been multiplied in, because the span generators
    // walk over target pixels and ask which image position each one shows.
    m.invert();
    using Source = agg::image_accessor_clone<vellum::PixfmtPre>;
    using Interpolator = agg::span_interpolator_linear<>;
    vellum::PixfmtPre ipf(ib);
    Source source(ipf);
    Interpolator in(m);
    bool resample = c.resample == 1;
    // The matrix is already inverted, so the scales count image pixels per target pixel and values
    // above 1 mean shrinking. Five image rows laid over 12.5 units and scaled by 0.25 cover 3.125
    // target rows, giving 1.6, so the resampler is chosen.
    if (c.resample == 2) {
        double sx, sy;
        m.scaling_abs(&sx, &sy);
        resample = sx > 1.125 || sy > 1.125;
    }
    // The order of these branches is part of the rule. Filter 0 takes the nearest pixel even when
    // resampling is asked for, and resampling in turn goes before the bilinear and 2x2 shortcuts.
    if (c.filter == 0) {
        agg::span_image_filter_rgba_nn<Source, Interpolator> gen(source, in);
        sweepIn(c, ras, rb, gen);
    } else if (resample) {
        agg::span_image_resample_rgba_affine<Source> gen(source, in, lut);
        sweepIn(c, ras, rb, gen);
    } else if (c.filter == 1) {
        agg::span_image_filter_rgba_bilinear<Source, Interpolator> gen(source, in);
        sweepIn(c, ras, rb, gen);
    } else if (lut.diameter() == 2) {
        agg::span_image_filter_rgba_2x2<Source, Interpolator> gen(source, in, lut);
        sweepIn(c, ras, rb, gen);
    } else {
        agg::span_image_filter_rgba<Source, Interpolator> gen(source, in, lut);
        sweepIn(c, ras, rb, gen);
    }
}

TEST(PaintImage, MatchesAggsPipelinePutTogetherStepByStep) {
    const unsigned iw = 7, ih = 5, tw = 23, th = 17;
    std::vector<std::uint8_t> image = noise(iw * ih, 3), start = noise(tw * th, 8);
    const double identity[6] = {1, 0, 0, 1, 0, 0}, turned[6] = {0.866, 0.5, -0.5, 0.866, 6, -3},
                 shrunk[6] = {0.3, 0, 0.1, 0.25, 2, 1}, grown[6] = {3, 0.2, 0, 2.5, -4, -2};
    const double* matrices[] = {identity, turned, shrunk, grown};
    struct Geometry {
        int x1, y1, x2, y2;
        // In turn: fractional edges, a part of the image over the whole target, a mirrored image
        // rectangle, and a destination running far past the target.
        double dst[4];
    } geometries[] = {{0, 0, 7, 5, {1.3, 2.7, 20.6, 15.2}}, {1, 1, 5, 4, {0, 0, 23, 17}},
                      {7, 5, 0, 0, {22, 0.5, 0.5, 16}}, {0, 0, 7, 5, {0, 0, 60, 50}}};
    struct Look {
        int blend;
        double masterAlpha, gamma;
        // The clip boxes include a fractional one, one with its corners reversed and one larger
        // than the target, so the sorting and limiting in referencePaint are exercised. Blend 24
        // takes the plain format, the others a compositing one.
        double clip[4];
    } looks[] = {{24, 1, 1, {0, 0, 23, 17}}, {24, 0.6, 1.4, {3.7, 2.2, 18.9, 15.5}}, {3, 1, 1, {20.5, 16.9, 1.2, 0.6}},
                 {13, 0.8, 0.7, {0, 0, 23, 17}}, {1, 1, 1, {-10, -10, 100, 100}}};
    int cases = 0;
    for (int filter = 0; filter <= 10; ++filter) {
        // 10 stands for an unnamed value after Spline36: its table, the
        // general sampler. NoFilter keeps the initial bilinear table.
        agg::image_filter_lut lut;
        referenceOf(filter == 10 ? ImageFilter::Spline36 : filter == 0 ? ImageFilter::Bilinear : ImageFilter(filter),
                    lut, true);
        for (int resample : {0, 1, 2, 5})
            for (const double* mtx : matrices)
                for (const Geometry& g : geometries)
                    for (const Look& look : looks) {
                        PaintCase c{g.x1, g.y1, g.x2, g.y2, {}, {}, filter == 10 ? 12 : filter, resample,
                                    look.blend, look.masterAlpha, look.gamma, {}};
                        std::copy(g.dst, g.dst + 4, c.dst);
                        std::copy(mtx, mtx + 6, c.mtx);
                        std::copy(look.clip, look.clip + 4, c.clip);
                        // Both start from the same noise, so a pixel painted outside the shape or
                        // the clip box shows up as well as a wrong colour inside.
                        std::vector<std::uint8_t> want = start, got = start;
                        referencePaint(c, want, tw, th, image, iw, ih, lut);

                        AggKit k;
                        k.attach(got.data(), tw, th, int(4 * tw));
                        // Loads the table that the unnamed value 12, set next, leaves in place.
                        // The engine is new for each case, so no filter or table is carried over
                        // from the one before.
                        if (filter == 10) k.setImageFilter(ImageFilter::Spline36);
                        k.setImageFilter(ImageFilter(c.filter));
                        k.setImageResample(vellum::ImageResample(resample));
                        k.setBlendMode(vellum::BlendMode(look.blend));
                        k.setMasterAlpha(look.masterAlpha);
                        k.setAntiAliasGamma(look.gamma);
                        k.setClipBox(look.clip[0], look.clip[1], look.clip[2], look.clip[3]);
                        k.setTransformations({mtx[0], mtx[1], mtx[2], mtx[3], mtx[4], mtx[5]});
                        AggPixmap img(image.data(), iw, ih, int(4 * iw));
                        k.paintImage(img, g.x1, g.y1, g.x2, g.y2, g.dst[0], g.dst[1], g.dst[2], g.dst[3]);
                        ASSERT_EQ(got, want) << "filter " << c.filter << ", resample " << resample << ", blend "
                                             << look.blend << ", case " << cases;
                        ++cases;
                    }
    }
}

// blendImage arithmetic
// ----------------------------------------------------------------------------

int m(int a, int b) {
    // Divides a * b by 255, rounded to nearest, without a division. For 255 * 200, t is 51128, t
    // >> 8 is 199, and 51327 >> 8 gives 200.
    int t = a * b + 128;
    return (t + (t >> 8)) >> 8;
}
// Moves p towards q, where q already contains the factor a. With p = 210 and q = a = 100, m gives
// 82 and the result is 228. The sum stays within a byte as long as q is at most a.
int prelerp(int p, int q, int a) { return std::uint8_t(p + q - m(p, a)); }

/// The premultiplied view: one image pixel (premultiplied) at coverage k
/// over a target pixel, both as {b, g, r, a}.
std::vector<int> preBlend(std::vector<int> d, const std::vector<int>& s, int k) {
    if (s[3] == 0) return d;
    if (s[3] == 255 && k == 255) return s;
    // Coverage scales the image's alpha first, and the same k then scales each colour, so the
    // pixel stays premultiplied. Alpha 128 at coverage 128 gives a = 64; a blue of 42 becomes 21,
    // and over a target blue of 40 the result is 40 + 21 - 10 = 51.
    int a = m(s[3], k);
    for (int i = 0; i < 3; ++i) d[i] = prelerp(d[i], m(s[i], k), a);
    d[3] = prelerp(d[3], a, a);
    return d;
}

TEST(BlendImage, PremultipliedViewMatchesFormulaForEveryAlphaAndCoverage) {
    std::uint8_t target[4], image[4];
    AggPixmap img(image, 1, 1, 4);
    AggKit k;
    k.attach(target, 1, 1, 4);
    const std::vector<int> d0 = {40, 90, 200, 210};
    for (int alpha = 0; alpha < 256; ++alpha) {
        const std::vector<int> s = {alpha / 3, alpha / 2, alpha, alpha};
        // Takes each coverage up to 260 and then steps of 37 up to 482. Values above 255 count by
        // their low byte only, so 256 acts as 0 and 297 as 41, which is why the expected value is
        // built from cover & 255.
        for (unsigned cover = 0; cover < 512; cover += (cover < 260 ? 1 : 37)) {
            // Both pixels are written afresh each round because blending changes the target. The
            // views made above point at these arrays, so they see the new bytes.
            for (int i = 0; i < 4; ++i) target[i] = std::uint8_t(d0[i]), image[i] = std::uint8_t(s[i]);
            k.blendImage(img, 0.0, 0.0, cover);
            std::vector<int> got = {target[0], target[1], target[2], target[3]};
            std::vector<int> want = preBlend(d0, s, int(cover & 255));
            ASSERT_EQ(got, want) << "alpha " << alpha << ", coverage " << cover;
        }
    }
}

// Virtual slots
// ----------------------------------------------------------------------------

/// Records which slot each call reached.
class Recorder : public AggKit {
public:
    std::vector<int> calls;
    // Each override notes its number and then calls the base version, so drawing goes on and
    // virtual calls made from inside the base are recorded too.
    void blendImage(AggPixmap& img, double x, double y, unsigned a) override {
        calls.push_back(0);
        AggKit::blendImage(img, x, y, a);
    }
    void blendImage(AggPixmap& img, int x1, int y1, int x2, int y2, double x, double y, unsigned a) override {
        calls.push_back(1);
        AggKit::blendImage(img, x1, y1, x2, y2, x, y, a);
    }
    void render(bool fill) override {
        calls.push_back(2);
        AggKit::render(fill);
    }
    void renderImage(const AggPixmap& img, int x1, int y1, int x2, int y2, const double* p) override {
        calls.push_back(3);
        AggKit::renderImage(img, x1, y1, x2, y2, p);
    }
};

TEST(Slots, ImagesAndPathsReachTheTargetThroughTheirSlots) {
    std::vector<std::uint8_t> px(4 * 8 * 8), im(4 * 2 * 2, 255);
    AggPixmap img(im.data(), 2, 2, 8);
    Recorder r;
    r.attach(px.data(), 8, 8, 32);
    r.blendImage(img, 1.0, 1.0, 255u);
    r.paintImage(img, 0.0, 0.0, 4.0, 4.0);
    r.paintImageInPath(img, 0, 0, 1, 1, 0.0, 0.0, 4.0, 4.0);
    r.drawPath();
    // The short blendImage gives 0 and then 1, because the base passes it on through the overload
    // with a source rectangle. Each of the two paint calls reaches renderImage, and the single
    // drawPath renders twice.
    EXPECT_EQ(r.calls, (std::vector<int>{0, 1, 3, 3, 2, 2}));
}

// Overlap inside one memory
// ----------------------------------------------------------------------------

TEST(BlendImage, EveryShiftInsideOneMemoryMatchesACopy) {
    const unsigned w = 9, h = 7;
    // Rows packed tightly, the same rows bottom-up, and rows with 8 bytes of padding. All strides
    // are multiples of 4, so the alpha loop below hits the fourth byte of each pixel in all three.
    for (int stride : {int(4 * w), -int(4 * w), int(4 * w + 8)}) {
        for (int dx = -3; dx <= 3; ++dx) {
            for (int dy = -3; dy <= 3; ++dy) {
                unsigned bytes = unsigned(std::abs(stride)) * h;
                std::vector<std::uint8_t> mem(bytes), copy;
                // 37 shares no factor with 251, so the pattern repeats only after 251 bytes and a
                // pixel taken from a wrong place is noticed.
                for (unsigned i = 0; i < bytes; ++i) mem[i] = std::uint8_t((i * 37 + 11) % 251);
                for (unsigned i = 3; i < bytes; i += 4) mem[i] = 255;  // opaque: copied exactly
                // Taken before any blending: this second memory is the source that writes to the
                // target cannot disturb.
                copy = mem;
                std::vector<std::uint8_t> expect = mem;
                AggKit viaView, viaCopy;
                viaView.attach(mem.data(), w, h, stride);
                viaCopy.attach(expect.data(), w, h, stride);
                AggPixmap self(mem.data(), w, h, stride), other(copy.data(), w, h, stride);
                // Source and target share memory here, so a pixel must be read before the blend
                // overwrites it. For a shift of one row down, going from the first row would copy
                // row 1 over row 2 before row 2 is read. Shifts of -3 also start at -2, outside
                // the target, so cropping is covered.
                viaView.blendImage(self, 1, 1, 6, 5, 1.0 + dx, 1.0 + dy, 255u);
                viaCopy.blendImage(other, 1, 1, 6, 5, 1.0 + dx, 1.0 + dy, 255u);
                // Compares the whole memory, padding included, so a stray write between rows fails
                // as well.
                ASSERT_EQ(mem, expect) << "stride " << stride << ", shift " << dx << "," << dy;
            }
        }
    }
}

}  // namespace
