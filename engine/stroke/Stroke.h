// The stroke of a vertex stream, produced whole at rewind: the vertices,
// commands and order of agg::conv_stroke (conv_adaptor_vcgen over
// vcgen_stroke and math_stroke), by the same floating-point operations in
// the same order, without their per-vertex state machines. The one value
// AGG computes again at every round join and cap, the angle step of its
// arcs, is computed once per stroke style: the same expression on the same
// numbers, so the same bits.
#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <new>
#include <cstring>
#include <vector>

#include "agg_array.h"
#include "agg_basics.h"
#include "agg_math.h"
#include "agg_math_stroke.h"
#include "agg_vertex_sequence.h"

#include "engine/stroke/Reach.h"
#include "engine/workers/Parallel.h"

namespace vellum::fast {

template <class Source>
class Stroke {
public:
    explicit Stroke(Source& src) : src_(src) {}
    Stroke(const Stroke&) = delete;
    Stroke& operator=(const Stroke&) = delete;

    /// The style, as conv_stroke's width, line_cap, line_join and
    /// approximation_scale take it; the other settings are conv_stroke's
    /// defaults (miter limit 4, inner miter joins of limit 1.01).
    void style(double w, agg::line_cap_e cap, agg::line_join_e join, double scale) {
        width_ = w * 0.5;
        if (width_ < 0) {
            widthAbs_ = -width_;
            widthSign_ = -1;
        } else {
            widthAbs_ = width_;
            widthSign_ = 1;
        }
        widthEps_ = width_ / 1024.0;
        cap_ = cap;
        join_ = join;
        scale_ = scale;
        // The arc step depends on these two alone: the same bits, the same
        // step, as when it was last computed.
        if (stepKnown_ && std::memcmp(&widthAbs_, &stepWidth_, sizeof(double)) == 0 &&
            std::memcmp(&scale_, &stepScale_, sizeof(double)) == 0)
            return;
        stepKnown_ = true;
        stepWidth_ = widthAbs_;
        stepScale_ = scale_;
        arcStep_ = std::acos(widthAbs_ / (widthAbs_ + 0.125 / scale_)) * 2;
        // A join turning by clearly less than one step of its arc gets no
        // arc points; see arc(). Steps this small or this large always take
        // AGG's own arithmetic.
        arcShortcut_ = arcStep_ >= kShortcutMinStep && arcStep_ <= kShortcutMaxStep;
        cosArcStep_ = std::cos(arcStep_ * (1 - kShortcutMargin));
    }

    /// Gives back the memory of the last stroke; the next rewind makes it again.
    void release() {
        std::vector<Out>().swap(out_.v);
        out_.n = next_ = 0;
        std::vector<Points>().swap(runs_);
        figure_.free_all();
    }

    /// The target: arc points far from it are left out (see arcPoints);
    /// none (nullptr) makes every point.
    void reach(const Reach* r) { reach_ = r; }

    void rewind(unsigned id) {
        src_.rewind(id);
        out_.n = 0;
        generate();
        next_ = 0;
    }

    unsigned vertex(double* x, double* y) {
        if (next_ >= out_.n) return agg::path_cmd_stop;
        const Out& o = out_.v[next_++];
        if (agg::is_vertex(o.cmd)) {
            *x = o.x;
            *y = o.y;
        }
        return o.cmd;
    }

private:
    struct Out {
        double x, y;
        unsigned cmd;
    };
    using Vertices = agg::vertex_sequence<agg::vertex_dist, 6>;

    /// Vertices made, in order: the stroke's, or those of a run of joins
    /// made on a thread of the pool.
    struct Points {
        std::vector<Out> v;
        std::size_t n = 0;
        void put(const Out& o) {
            if (n == v.size()) v.resize(v.size() * 2 + 64);
            v[n++] = o;
        }
        void add(double x, double y) { put(Out{x, y, agg::path_cmd_line_to}); }
        /// Appends the vertices of another.
        void append(const Points& o) {
            if (n + o.n > v.size()) v.resize(std::max(n + o.n, v.size() * 2 + 64));
            std::copy(o.v.begin(), o.v.begin() + std::ptrdiff_t(o.n), v.begin() + std::ptrdiff_t(n));
            n += o.n;
        }
    };

    // conv_adaptor_vcgen: the source cut into figures at each move-to and
    // end-polygon; each figure's stroke in turn.
    void generate() {
        double startX = 0, startY = 0, x = 0, y = 0;
        unsigned last = src_.vertex(&startX, &startY);
        for (;;) {
            if (agg::is_stop(last)) return;
            figure_.remove_all();
            closed_ = 0;
            figure_.modify_last(agg::vertex_dist(startX, startY));
            for (;;) {
                unsigned cmd = src_.vertex(&x, &y);
                if (agg::is_vertex(cmd)) {
                    last = cmd;
                    if (agg::is_move_to(cmd)) {
                        startX = x;
                        startY = y;
                        break;
                    }
                    figure_.add(agg::vertex_dist(x, y));
                } else {
                    if (agg::is_stop(cmd)) {
                        last = agg::path_cmd_stop;
                        break;
                    }
                    if (agg::is_end_poly(cmd)) {
                        closed_ = agg::get_close_flag(cmd);
                        break;
                    }
                }
            }
            figure();
        }
    }

    // vcgen_stroke: one figure's outline.
    void figure() {
        Vertices& v = figure_;
        v.close(closed_ != 0);
        if (v.size() < 3) closed_ = 0;
        if (v.size() < 2 + unsigned(closed_ != 0)) return;
        Points& o = out_;
        std::size_t first = o.n;
        unsigned n = v.size();
        // The joins of both sides: at vertices from ... to - 1 going
        // forward, then at to - 1 down to from going back.
        unsigned from = closed_ ? 0 : 1, to = closed_ ? n : n - 1;
        bool shared = shareJoins(from, to);
        if (closed_) {
            joins(from, to, false, shared);
            o.v[first].cmd = agg::path_cmd_move_to;
            o.put(Out{0, 0, unsigned(agg::path_cmd_end_poly) | agg::path_flags_close | agg::path_flags_ccw});
            std::size_t second = o.n;
            joins(from, to, true, shared);
            o.v[second].cmd = agg::path_cmd_move_to;
        } else {
            capAt(o, v[0], v[1], v[0].dist);
            joins(from, to, false, shared);
            capAt(o, v[n - 1], v[n - 2], v[n - 2].dist);
            joins(from, to, true, shared);
            o.v[first].cmd = agg::path_cmd_move_to;
        }
        o.put(Out{0, 0, unsigned(agg::path_cmd_end_poly) | agg::path_flags_close | agg::path_flags_cw});
    }

    void join(Points& o, unsigned i, bool back) {
        const Vertices& v = figure_;
        if (back) join(o, v.next(i), v.curr(i), v.prev(i), v.curr(i).dist, v.prev(i).dist);
        else join(o, v.prev(i), v.curr(i), v.next(i), v.prev(i).dist, v.curr(i).dist);
    }

    /// For a long figure, with threads to share them: the joins of both
    /// sides made in runs on the pool, each into a buffer of its own
    /// (runs_: those of the side going forward, then those going back, in
    /// the order of the outline). Each join's points depend on its three
    /// vertices alone: appended in order, they are the points made one by
    /// one. False when the joins are to be made as they are appended.
    bool shareJoins(unsigned from, unsigned to) {
        unsigned threads = threadCount();
        if (threads < 2 || to < from + kSharedJoins) return false;
        pieces_ = std::min(threads * 2, kMaxPieces / 2);
        if (runs_.size() < 2 * pieces_) runs_.resize(2 * pieces_);
        std::atomic<bool> failed{false};
        parallelFor(2 * pieces_, [&](unsigned k) {
            // Run k % pieces of a side: joins a ... b - 1 going forward,
            // b - 1 ... a going back.
            bool back = k >= pieces_;
            unsigned r = back ? k - pieces_ : k;
            unsigned lo = unsigned(std::uint64_t(to - from) * r / pieces_);
            unsigned hi = unsigned(std::uint64_t(to - from) * (r + 1) / pieces_);
            unsigned a = back ? to - hi : from + lo, b = back ? to - lo : from + hi;
            Points& o = runs_[k];
            o.n = 0;
            try {
                if (back)
                    for (unsigned i = b; i > a;) join(o, --i, true);
                else
                    for (unsigned i = a; i < b; ++i) join(o, i, false);
            } catch (const std::bad_alloc&) {
                failed.store(true);
            }
        });
        if (failed.load()) throw std::bad_alloc();
        return true;
    }

    /// Appends the joins of one side: made now, or the runs made on the pool.
    void joins(unsigned from, unsigned to, bool back, bool shared) {
        if (shared) {
            for (unsigned k = back ? pieces_ : 0, end = k + pieces_; k < end; ++k) out_.append(runs_[k]);
        } else if (back) {
            for (unsigned i = to; i > from;) join(out_, --i, true);
        } else {
            for (unsigned i = from; i < to; ++i) join(out_, i, false);
        }
    }

    // math_stroke: caps, joins, arcs and miters.
    void arc(Points& o, double x, double y, double dx1, double dy1, double dx2, double dy2) {
        // AGG turns from angle a1 = atan2(dy1, dx1) to a2 (both vectors
        // negated for a negative width), the way the width's sign gives,
        // in n = int((a2 - a1) / da) points besides the two ends. When the
        // cross and dot products show a turn that way of between 1e-7 (in
        // sine) and (1 - 1e-7) da, both far from the few ulps the angles
        // and products are off, n is 0: the two ends are the whole arc.
        if (arcShortcut_) {
            double cross = dx1 * dy2 - dy1 * dx2, dot = dx1 * dx2 + dy1 * dy2;
            double norms = std::sqrt((dx1 * dx1 + dy1 * dy1) * (dx2 * dx2 + dy2 * dy2));
            if (cross * widthSign_ > kShortcutMargin * norms && dot > cosArcStep_ * norms) {
                o.add(x + dx1, y + dy1);
                o.add(x + dx2, y + dy2);
                return;
            }
        }
        double a1 = std::atan2(dy1 * widthSign_, dx1 * widthSign_);
        double a2 = std::atan2(dy2 * widthSign_, dx2 * widthSign_);
        double da = arcStep_;
        int n;
        o.add(x + dx1, y + dy1);
        if (widthSign_ > 0) {
            if (a1 > a2) a2 += 2 * agg::pi;
            n = int((a2 - a1) / da);
            da = (a2 - a1) / (n + 1);
            a1 += da;
            arcPoints(o, x, y, a1, da, n, x + dx1, y + dy1, x + dx2, y + dy2);
        } else {
            if (a1 < a2) a2 -= 2 * agg::pi;
            n = int((a1 - a2) / da);
            da = (a1 - a2) / (n + 1);
            a1 -= da;
            arcPoints(o, x, y, a1, -da, n, x + dx1, y + dy1, x + dx2, y + dy2);
        }
        o.add(x + dx2, y + dy2);
    }

    /// The n points of an arc between its two ends (from, to), around
    /// (x, y): at angles a, a + step, ... (the angle stepped by one
    /// addition a point, as AGG steps it), each x + cos * width_,
    /// y + sin * width_. Where the arc, or a run of kArcRun of its points,
    /// lies far from the target, only the run's last point is made: what the
    /// chord leaves out lies within the box of its ends widened by the
    /// arc's sagitta, far from every pixel that can change. The points made
    /// are those AGG makes, bit for bit.
    void arcPoints(Points& o, double x, double y, double a, double step, int n, double fromX, double fromY, double toX,
                   double toY) {
        if (!reach_ || n <= 2 * kArcRun) {
            for (int i = 0; i < n; i++) {
                o.add(x + std::cos(a) * width_, y + std::sin(a) * width_);
                a += step;
            }
            return;
        }
        double r = widthAbs_;
        auto far = [this](double ax, double ay, double bx, double by, double e) {
            return reach_->far((ax < bx ? ax : bx) - e, (ay < by ? ay : by) - e, (ax < bx ? bx : ax) + e,
                               (ay < by ? by : ay) + e);
        };
        // The sagitta of an arc of radius r over angle t (at most pi), a
        // little more: beyond pi, the whole circle's box.
        auto sagitta = [r](double t) { return t < agg::pi ? r * (1 - std::cos(t * 0.5)) * 1.000001 : r; };
        double whole = std::fabs(step) * (n + 1);
        if (whole > agg::pi ? reach_->far(x - r, y - r, x + r, y + r) : far(fromX, fromY, toX, toY, sagitta(whole)))
            return;
        double runSagitta = sagitta(std::fabs(step) * kArcRun);
        double px = fromX, py = fromY;
        double angles[kArcRun];
        for (int i = 0; i < n;) {
            int k = n - i < kArcRun ? n - i : kArcRun;
            for (int j = 0; j < k; ++j) {
                angles[j] = a;
                a += step;
            }
            double lx = x + std::cos(angles[k - 1]) * width_, ly = y + std::sin(angles[k - 1]) * width_;
            if (k < kArcRun || !far(px, py, lx, ly, runSagitta))
                for (int j = 0; j < k - 1; ++j) o.add(x + std::cos(angles[j]) * width_, y + std::sin(angles[j]) * width_);
            o.add(lx, ly);
            px = lx;
            py = ly;
            i += k;
        }
    }

    void miter(Points& o, const agg::vertex_dist& v0, const agg::vertex_dist& v1, const agg::vertex_dist& v2, double dx1,
               double dy1, double dx2, double dy2, agg::line_join_e lj, double mlimit, double dbevel) {
        double xi = v1.x;
        double yi = v1.y;
        double di = 1;
        double lim = widthAbs_ * mlimit;
        bool miterLimitExceeded = true;
        bool intersectionFailed = true;
        if (agg::calc_intersection(v0.x + dx1, v0.y - dy1, v1.x + dx1, v1.y - dy1, v1.x + dx2, v1.y - dy2, v2.x + dx2,
                                   v2.y - dy2, &xi, &yi)) {
            di = agg::calc_distance(v1.x, v1.y, xi, yi);
            if (di <= lim) {
                o.add(xi, yi);
                miterLimitExceeded = false;
            }
            intersectionFailed = false;
        } else {
            double x2 = v1.x + dx1;
            double y2 = v1.y - dy1;
            if ((agg::cross_product(v0.x, v0.y, v1.x, v1.y, x2, y2) < 0.0) ==
                (agg::cross_product(v1.x, v1.y, v2.x, v2.y, x2, y2) < 0.0)) {
                o.add(v1.x + dx1, v1.y - dy1);
                miterLimitExceeded = false;
            }
        }
        if (miterLimitExceeded) {
            switch (lj) {
            case agg::miter_join_revert:
                o.add(v1.x + dx1, v1.y - dy1);
                o.add(v1.x + dx2, v1.y - dy2);
                break;
            case agg::miter_join_round:
                arc(o, v1.x, v1.y, dx1, -dy1, dx2, -dy2);
                break;
            default:
                if (intersectionFailed) {
                    mlimit *= widthSign_;
                    o.add(v1.x + dx1 + dy1 * mlimit, v1.y - dy1 + dx1 * mlimit);
                    o.add(v1.x + dx2 - dy2 * mlimit, v1.y - dy2 - dx2 * mlimit);
                } else {
                    double x1 = v1.x + dx1;
                    double y1 = v1.y - dy1;
                    double x2 = v1.x + dx2;
                    double y2 = v1.y - dy2;
                    di = (lim - dbevel) / (di - dbevel);
                    o.add(x1 + (xi - x1) * di, y1 + (yi - y1) * di);
                    o.add(x2 + (xi - x2) * di, y2 + (yi - y2) * di);
                }
                break;
            }
        }
    }

    void capAt(Points& o, const agg::vertex_dist& v0, const agg::vertex_dist& v1, double len) {
        double dx1 = (v1.y - v0.y) / len;
        double dy1 = (v1.x - v0.x) / len;
        double dx2 = 0;
        double dy2 = 0;
        dx1 *= width_;
        dy1 *= width_;
        if (cap_ != agg::round_cap) {
            if (cap_ == agg::square_cap) {
                dx2 = dy1 * widthSign_;
                dy2 = dx1 * widthSign_;
            }
            o.add(v0.x - dx1 - dx2, v0.y + dy1 - dy2);
            o.add(v0.x + dx1 - dx2, v0.y - dy1 - dy2);
        } else {
            double da = arcStep_;
            double a1;
            int n = int(agg::pi / da);
            da = agg::pi / (n + 1);
            o.add(v0.x - dx1, v0.y + dy1);
            if (widthSign_ > 0) {
                a1 = std::atan2(dy1, -dx1);
                a1 += da;
                arcPoints(o, v0.x, v0.y, a1, da, n, v0.x - dx1, v0.y + dy1, v0.x + dx1, v0.y - dy1);
            } else {
                a1 = std::atan2(-dy1, dx1);
                a1 -= da;
                arcPoints(o, v0.x, v0.y, a1, -da, n, v0.x - dx1, v0.y + dy1, v0.x + dx1, v0.y - dy1);
            }
            o.add(v0.x + dx1, v0.y - dy1);
        }
    }

    void join(Points& o, const agg::vertex_dist& v0, const agg::vertex_dist& v1, const agg::vertex_dist& v2, double len1,
              double len2) {
        double dx1 = width_ * (v1.y - v0.y) / len1;
        double dy1 = width_ * (v1.x - v0.x) / len1;
        double dx2 = width_ * (v2.y - v1.y) / len2;
        double dy2 = width_ * (v2.x - v1.x) / len2;

        double cp = agg::cross_product(v0.x, v0.y, v1.x, v1.y, v2.x, v2.y);
        if (cp != 0 && (cp > 0) == (width_ > 0)) {
            // Inner join: a miter within the inner limit.
            double limit = ((len1 < len2) ? len1 : len2) / widthAbs_;
            if (limit < kInnerMiterLimit) limit = kInnerMiterLimit;
            miter(o, v0, v1, v2, dx1, dy1, dx2, dy2, agg::miter_join_revert, limit, 0);
        } else {
            // Outer join.
            double dx = (dx1 + dx2) / 2;
            double dy = (dy1 + dy2) / 2;
            double dbevel = std::sqrt(dx * dx + dy * dy);
            if (join_ == agg::round_join || join_ == agg::bevel_join) {
                // Nearly straight: one point, as AGG's optimization does.
                if (scale_ * (widthAbs_ - dbevel) < widthEps_) {
                    if (agg::calc_intersection(v0.x + dx1, v0.y - dy1, v1.x + dx1, v1.y - dy1, v1.x + dx2,
                                               v1.y - dy2, v2.x + dx2, v2.y - dy2, &dx, &dy)) {
                        o.add(dx, dy);
                    } else {
                        o.add(v1.x + dx1, v1.y - dy1);
                    }
                    return;
                }
            }
            switch (join_) {
            case agg::miter_join:
            case agg::miter_join_revert:
            case agg::miter_join_round:
                miter(o, v0, v1, v2, dx1, dy1, dx2, dy2, join_, kMiterLimit, dbevel);
                break;
            case agg::round_join:
                arc(o, v1.x, v1.y, dx1, -dy1, dx2, -dy2);
                break;
            default:
                o.add(v1.x + dx1, v1.y - dy1);
                o.add(v1.x + dx2, v1.y - dy2);
                break;
            }
        }
    }

    static constexpr double kMiterLimit = 4.0;
    static constexpr double kShortcutMargin = 1e-7;
    static constexpr double kShortcutMinStep = 0.01, kShortcutMaxStep = 3.0;
    static constexpr double kInnerMiterLimit = 1.01;
    static constexpr int kArcRun = 16;
    /// Sides of at least this many joins are made on the pool, both in at
    /// most kMaxPieces runs.
    static constexpr unsigned kSharedJoins = 1024;
    static constexpr unsigned kMaxPieces = 16;

    Source& src_;
    const Reach* reach_ = nullptr;
    Vertices figure_;  // the figure being stroked
    Points out_;  // the stroke's vertices
    std::vector<Points> runs_;  // runs of joins made on the pool
    unsigned pieces_ = 0;       // the runs of each side
    std::size_t next_ = 0;
    unsigned closed_ = 0;
    double width_ = 0.5, widthAbs_ = 0.5, widthEps_ = 0.5 / 1024.0;
    int widthSign_ = 1;
    double scale_ = 1.0;
    double arcStep_ = 0;
    bool arcShortcut_ = false;
    double cosArcStep_ = 1.0;
    // What arcStep_ was computed from, once it was.
    bool stepKnown_ = false;
    double stepWidth_ = 0, stepScale_ = 0;
    agg::line_cap_e cap_ = agg::butt_cap;
    agg::line_join_e join_ = agg::miter_join;
};

}  // namespace vellum::fast
