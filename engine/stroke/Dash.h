// Dash: the dash pattern of strokes, and the stroke pipelines that apply it
// (path -> curves -> agg::conv_dash -> stroke -> transformation).
#pragma once

#include <vector>

#include "agg_conv_curve.h"
#include "agg_conv_dash.h"
#include "agg_conv_stroke.h"
#include "agg_conv_transform.h"
#include "agg_path_storage.h"
#include "agg_trans_affine.h"

#include "engine/path/VertexStore.h"

namespace vellum {

/// Dash and gap lengths in world units, and where along the pattern each
/// subpath starts. An empty pattern strokes solid lines.
class DashPattern {
public:
    /// At most this many lengths (AGG's dash generator holds 16 pairs).
    static constexpr unsigned kMaxLengths = 32;
    /// A path that would need more dashes than this is stroked solid.
    static constexpr double kMaxDashes = 1048576.0;  // 2^20

    /// Takes `n` lengths and the offset. An odd count repeats the pattern
    /// once (as SVG does). Lengths that are negative or not finite, a pattern
    /// without a positive length, more than kMaxLengths lengths (after the
    /// repeat) leave an empty pattern (the offset is kept); an offset that is
    /// not finite leaves the default state.
    void set(const double* lengths, unsigned n, double offset);
    void clear() { *this = DashPattern(); }
    bool active() const { return !lengths_.empty(); }
    /// The lengths and offset as they were set.
    const std::vector<double>& given() const { return given_; }
    double offset() const { return offset_; }
    double period() const { return period_; }
    /// The offset reduced into [0, period).
    double start() const { return start_; }
    const std::vector<double>& lengths() const { return lengths_; }

private:
    std::vector<double> given_, lengths_;
    double offset_ = 0.0, period_ = 0.0, start_ = 0.0;
};

/// The dashed stroke pipelines over the engine's curve converter and over
/// its sanitized path copy.
class DashStroke {
public:
    using CurveSource = agg::conv_curve<PathStore>;
    using CurveEnd = agg::conv_transform<agg::conv_stroke<agg::conv_dash<CurveSource>>>;
    using SafeEnd = agg::conv_transform<agg::conv_stroke<agg::conv_dash<agg::path_storage>>>;

    DashStroke(CurveSource& curve, agg::path_storage& safe, agg::trans_affine& mtx)
        : curve_(curve), safe_(safe), curveDash_(curve), safeDash_(safe), curveStroke_(curveDash_),
          safeStroke_(safeDash_), curveEnd_(curveStroke_, mtx), safeEnd_(safeStroke_, mtx) {}
    DashStroke(const DashStroke&) = delete;
    DashStroke& operator=(const DashStroke&) = delete;

    /// Sets both pipelines up for `pattern` and the stroke style; false when
    /// the source (the curves, or the sanitized copy when `safe`) is too
    /// long for the pattern and is to be stroked solid instead.
    bool prepare(const DashPattern& pattern, bool safe, double width, agg::line_cap_e cap,
                 agg::line_join_e join, double scale);
    CurveEnd& curveEnd() { return curveEnd_; }
    SafeEnd& safeEnd() { return safeEnd_; }

private:
    CurveSource& curve_;
    agg::path_storage& safe_;
    agg::conv_dash<CurveSource> curveDash_;
    agg::conv_dash<agg::path_storage> safeDash_;
    agg::conv_stroke<agg::conv_dash<CurveSource>> curveStroke_;
    agg::conv_stroke<agg::conv_dash<agg::path_storage>> safeStroke_;
    CurveEnd curveEnd_;
    SafeEnd safeEnd_;
};

}  // namespace vellum
