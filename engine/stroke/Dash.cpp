// Dash - patterns and the dashed stroke pipelines
#include "engine/stroke/Dash.h"

#include <cmath>

namespace vellum {

// The old state is cleared first and `lengths_` is filled only after every check, so an early
// return leaves `active()` false. `lengths` must not point into this pattern's own vectors, which
// `clear()` empties.
void DashPattern::set(const double* lengths, unsigned n, double offset) {
    clear();
    if (!std::isfinite(offset)) return;
    offset_ = offset;
    if (n == 0 || n > kMaxLengths) return;
    std::vector<double> v(lengths, lengths + n);
    // Doubling makes whole dash and gap pairs: 5, 2, 1 becomes 5, 2, 1, 5, 2, 1. Seventeen lengths
    // pass the first count check but double to 34 and are refused.
    if (n % 2) v.insert(v.end(), lengths, lengths + n);
    if (v.size() > kMaxLengths) return;
    double period = 0.0;
    for (double d : v) {
        if (!std::isfinite(d) || d < 0.0) return;
        period += d;
    }
    // Finite lengths can still add up to infinity.
    if (!(period > 0.0) || !std::isfinite(period)) return;
    given_.assign(lengths, lengths + n);
    lengths_ = std::move(v);
    period_ = period;
    // `fmod` keeps the offset's sign: with period 10, offset -3 gives -3, then 7. A tiny negative
    // remainder can round up to the period itself, which becomes 0.
    double s = std::fmod(offset, period);
    if (s < 0.0) s += period;
    start_ = s < period ? s : 0.0;
}

namespace {

/// The length of everything `src` draws, stopping once it passes `limit`.
template <class Source>
double pathLength(Source& src, double limit) {
    double total = 0.0, x0 = 0.0, y0 = 0.0, mx = 0.0, my = 0.0, x, y;
    src.rewind(0);
    for (;;) {
        unsigned cmd = src.vertex(&x, &y);
        if (agg::is_stop(cmd)) break;
        if (agg::is_move_to(cmd)) {
            mx = x0 = x;
            my = y0 = y;
        } else if (agg::is_vertex(cmd)) {
            total += std::hypot(x - x0, y - y0);
            x0 = x;
            y0 = y;
        } else if (agg::is_close(cmd)) {
            total += std::hypot(mx - x0, my - y0);
            x0 = mx;
            y0 = my;
        }
        // Negated so that a NaN total also ends the walk; `prepare` then refuses it by the same
        // test.
        if (!(total <= limit)) return total;
    }
    return total;
}

template <class Dash, class Stroke>
void style(Dash& dash, Stroke& stroke, const DashPattern& p, double width, agg::line_cap_e cap,
           agg::line_join_e join, double scale) {
    dash.remove_all_dashes();
    for (std::size_t i = 0; i + 1 < p.lengths().size(); i += 2) dash.add_dash(p.lengths()[i], p.lengths()[i + 1]);
    // Must follow the `add_dash` calls, because AGG finds the starting dash by walking the lengths
    // already added.
    dash.dash_start(p.start());
    stroke.width(width);
    stroke.line_cap(cap);
    stroke.line_join(join);
    stroke.approximation_scale(scale);
}

}  // namespace

bool DashStroke::prepare(const DashPattern& p, bool safe, double width, agg::line_cap_e cap,
                         agg::line_join_e join, double scale, const Reach* reach) {
    if (!p.active()) return false;
    double limit = p.period() * DashPattern::kMaxDashes;
    double length = safe ? pathLength(safe_, limit) : pathLength(curve_, limit);
    if (!(length <= limit)) return false;
    // Only the chosen pipeline is styled, so the caller must draw from the end that matches
    // `safe`.
    if (safe) style(safeDash_, safeStroke_, p, width, cap, join, scale);
    else style(curveDash_, curveStroke_, p, width, cap, join, scale);
    // The stroke reaches half its width from the centre line, its miter
    // joins up to the miter limit (4) times that, its square caps sqrt(2)
    // times.
    double distance = std::fabs(width) * 0.5 * 4.0;
    // The pointer is kept, so `reach` must outlive the drawing.
    curveReaching_.reach(reach, distance);
    safeReaching_.reach(reach, distance);
    return true;
}

}  // namespace vellum
