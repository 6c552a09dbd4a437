// The image filter weight tables, the premultiplied blend of blendImage over
// every alpha and coverage, the virtual slots a drawing object overrides,
// and the order that keeps blendImage right inside one memory.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "engine/AggKit.h"

namespace {

using vellum::AggKit;
using vellum::AggPixmap;
using vellum::ImageFilter;

struct FilterRow {
    ImageFilter filter;
    unsigned diameter;
};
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

std::vector<agg::int16> weights(const agg::image_filter_lut& lut) {
    return {lut.weight_array(), lut.weight_array() + lut.diameter() * agg::image_subpixel_scale};
}

TEST(ImageFilter, EveryTableIsNormalisedAsAggDoesWithItsDiameter) {
    AggKit k;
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
    EXPECT_GT(worstRaw, 2) << worstRaw;
}

TEST(ImageFilter, NoFilterAndUnnamedValuesKeepTheTable) {
    AggKit k;
    k.setImageFilter(ImageFilter::Spline36);
    std::vector<agg::int16> before(k.imageFilterTable().weight_array(),
                                   k.imageFilterTable().weight_array() + 6 * agg::image_subpixel_scale);
    for (int v : {0, 12, -1, 10}) {
        k.setImageFilter(ImageFilter(v));
        EXPECT_EQ(int(k.imageFilter()), v);
        ASSERT_EQ(k.imageFilterTable().diameter(), 6u);
        std::vector<agg::int16> after(k.imageFilterTable().weight_array(),
                                      k.imageFilterTable().weight_array() + 6 * agg::image_subpixel_scale);
        EXPECT_EQ(before, after) << "value " << v;
    }
}

// blendImage arithmetic
// ----------------------------------------------------------------------------

int m(int a, int b) {
    int t = a * b + 128;
    return (t + (t >> 8)) >> 8;
}
int prelerp(int p, int q, int a) { return std::uint8_t(p + q - m(p, a)); }

/// The premultiplied view: one image pixel (premultiplied) at coverage k
/// over a target pixel, both as {b, g, r, a}.
std::vector<int> preBlend(std::vector<int> d, const std::vector<int>& s, int k) {
    if (s[3] == 0) return d;
    if (s[3] == 255 && k == 255) return s;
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
        for (unsigned cover = 0; cover < 512; cover += (cover < 260 ? 1 : 37)) {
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
    EXPECT_EQ(r.calls, (std::vector<int>{0, 1, 3, 3, 2, 2}));
}

// Overlap inside one memory
// ----------------------------------------------------------------------------

TEST(BlendImage, EveryShiftInsideOneMemoryMatchesACopy) {
    const unsigned w = 9, h = 7;
    for (int stride : {int(4 * w), -int(4 * w), int(4 * w + 8)}) {
        for (int dx = -3; dx <= 3; ++dx) {
            for (int dy = -3; dy <= 3; ++dy) {
                unsigned bytes = unsigned(std::abs(stride)) * h;
                std::vector<std::uint8_t> mem(bytes), copy;
                for (unsigned i = 0; i < bytes; ++i) mem[i] = std::uint8_t((i * 37 + 11) % 251);
                for (unsigned i = 3; i < bytes; i += 4) mem[i] = 255;  // opaque: copied exactly
                copy = mem;
                std::vector<std::uint8_t> expect = mem;
                AggKit viaView, viaCopy;
                viaView.attach(mem.data(), w, h, stride);
                viaCopy.attach(expect.data(), w, h, stride);
                AggPixmap self(mem.data(), w, h, stride), other(copy.data(), w, h, stride);
                viaView.blendImage(self, 1, 1, 6, 5, 1.0 + dx, 1.0 + dy, 255u);
                viaCopy.blendImage(other, 1, 1, 6, 5, 1.0 + dx, 1.0 + dy, 255u);
                ASSERT_EQ(mem, expect) << "stride " << stride << ", shift " << dx << "," << dy;
            }
        }
    }
}

}  // namespace
