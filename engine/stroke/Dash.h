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
#include "engine/stroke/Reach.h"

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

/// Between the dash generator and the stroker: the dashes (the figures the
/// generator makes) whose stroke can reach the target, all of them while no
/// reach is given. A dash goes when the box of its vertices, widened by the
/// farthest its stroke reaches from them, is far from the target (Reach).
template <class Source>
class ReachingDashes {
public:
    explicit ReachingDashes(Source& src) : src_(src) {}
    ReachingDashes(const ReachingDashes&) = delete;
    ReachingDashes& operator=(const ReachingDashes&) = delete;

    /// The target, and how far the stroke reaches from its vertices; none
    /// (nullptr) passes every dash on.
    void reach(const Reach* r, double distance) {
        reach_ = r;
        distance_ = distance;
    }

    void rewind(unsigned id) {
        src_.rewind(id);
        dash_.clear();
        next_ = 0;
        held_ = done_ = false;
    }

    unsigned vertex(double* x, double* y) {
        if (!reach_) return src_.vertex(x, y);
        for (;;) {
            if (next_ < dash_.size()) {
                const Vertex& v = dash_[next_++];
                *x = v.x;
                *y = v.y;
                return v.cmd;
            }
            if (done_) return agg::path_cmd_stop;
            gather();
        }
    }

private:
    struct Vertex {
        double x, y;
        unsigned cmd;
    };

    // The next dash: from its move-to to the next one (held for the dash
    // after) or the end; dropped when far.
    void gather() {
        dash_.clear();
        next_ = 0;
        Vertex v{0, 0, 0};
        if (held_) {
            dash_.push_back(heldVertex_);
            held_ = false;
        }
        for (;;) {
            v.cmd = src_.vertex(&v.x, &v.y);
            if (agg::is_stop(v.cmd)) {
                done_ = true;
                break;
            }
            if (agg::is_move_to(v.cmd) && !dash_.empty()) {
                heldVertex_ = v;
                held_ = true;
                break;
            }
            dash_.push_back(v);
        }
        bool any = false;
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        for (const Vertex& d : dash_) {
            if (!agg::is_vertex(d.cmd)) continue;
            if (!any || d.x < x1) x1 = d.x;
            if (!any || d.x > x2) x2 = d.x;
            if (!any || d.y < y1) y1 = d.y;
            if (!any || d.y > y2) y2 = d.y;
            any = true;
        }
        if (any && reach_->far(x1 - distance_, y1 - distance_, x2 + distance_, y2 + distance_)) dash_.clear();
    }

    Source& src_;
    const Reach* reach_ = nullptr;
    double distance_ = 0;
    std::vector<Vertex> dash_;
    std::size_t next_ = 0;
    Vertex heldVertex_{0, 0, 0};
    bool held_ = false, done_ = false;
};

/// The dashed stroke pipelines over the engine's curve converter and over
/// its sanitized path copy.
class DashStroke {
public:
    using CurveSource = agg::conv_curve<PathStore>;
    using CurveDashes = ReachingDashes<agg::conv_dash<CurveSource>>;
    using SafeDashes = ReachingDashes<agg::conv_dash<agg::path_storage>>;
    using CurveEnd = agg::conv_transform<agg::conv_stroke<CurveDashes>>;
    using SafeEnd = agg::conv_transform<agg::conv_stroke<SafeDashes>>;

    DashStroke(CurveSource& curve, agg::path_storage& safe, agg::trans_affine& mtx)
        : curve_(curve), safe_(safe), curveDash_(curve), safeDash_(safe), curveReaching_(curveDash_),
          safeReaching_(safeDash_), curveStroke_(curveReaching_), safeStroke_(safeReaching_),
          curveEnd_(curveStroke_, mtx), safeEnd_(safeStroke_, mtx) {}
    DashStroke(const DashStroke&) = delete;
    DashStroke& operator=(const DashStroke&) = delete;

    /// Sets both pipelines up for `pattern` and the stroke style; false when
    /// the source (the curves, or the sanitized copy when `safe`) is too
    /// long for the pattern and is to be stroked solid instead. Dashes far
    /// from `reach` (when given) are left out.
    bool prepare(const DashPattern& pattern, bool safe, double width, agg::line_cap_e cap,
                 agg::line_join_e join, double scale, const Reach* reach);
    CurveEnd& curveEnd() { return curveEnd_; }
    SafeEnd& safeEnd() { return safeEnd_; }

private:
    CurveSource& curve_;
    agg::path_storage& safe_;
    agg::conv_dash<CurveSource> curveDash_;
    agg::conv_dash<agg::path_storage> safeDash_;
    CurveDashes curveReaching_;
    SafeDashes safeReaching_;
    agg::conv_stroke<CurveDashes> curveStroke_;
    agg::conv_stroke<SafeDashes> safeStroke_;
    CurveEnd curveEnd_;
    SafeEnd safeEnd_;
};

}  // namespace vellum
