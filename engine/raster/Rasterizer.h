// Rasterizer: AGG's anti-aliased scanline rasterizer with 64-bit cell sums.
//
// It gathers cells with AGG's clipper and the cell steps of AGG's cell store
// (engine/raster/CellStore.h) and sweeps them as AGG's rasterizer_scanline_aa
// does, with the same interface, but a cell's cover and area and the running
// cover of a scanline are 64-bit: a path may wind any number of times over a
// pixel (AGG's int sums overflow beyond some 16,000 windings) and still get
// the coverage the fill rule gives; and the cells of a path are all kept,
// where AGG's store drops those beyond 2^22. A reset also forgets the start
// point, so a path whose first vertex is a line-to always starts from the
// origin.
//
// On the fast paths (unless the rasterizer is told to take the reference
// pipeline, fastPaths(false)) the clipped lines of a path are first kept as
// they come; when the path is small (engine/raster/CoverageGrid.h), its
// cells are gathered in a dense grid at the sort, and the sweep reads that
// grid, with the same coverage for every pixel. Larger paths are gathered
// band by band as the sweep reaches them (engine/raster/DenseBands.h), with
// the same coverage again. Neither needs a sort. Paths that either would
// sweep otherwise than AGG (a coverage table giving some coverage to none,
// open figures) go to the cell store.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <vector>

#include "agg_basics.h"
#include "agg_rasterizer_cells_aa.h"  // agg::scanline_hit_test
#include "agg_rasterizer_sl_clip.h"

#include "engine/raster/CellStore.h"
#include "engine/raster/CoverageGrid.h"
#include "engine/raster/DenseBands.h"

namespace vellum {

class Rasterizer {
public:
    using clip_type = agg::rasterizer_sl_clip_int;
    using conv_type = clip_type::conv_type;
    using coord_type = clip_type::coord_type;
    static constexpr int aa_shift = 8;
    static constexpr int aa_scale = 1 << aa_shift;
    static constexpr int aa_mask = aa_scale - 1;
    static constexpr int aa_scale2 = aa_scale * 2;
    static constexpr int aa_mask2 = aa_scale2 - 1;

    /// The cells a path may need to take the fast paths that gather them
    /// elsewhere (the coverage grid, fills along pixel boundaries); the cell
    /// store takes any number.
    static constexpr std::size_t kCellLimit = CellStore::kKeptBlocks * CellStore::kBlockSize;

    Rasterizer() : lines_(*this) {
        for (int i = 0; i < aa_scale; ++i) gamma_[i] = i;
        lines_.start();
        shortcut_ = lines_.kept;
    }
    Rasterizer(const Rasterizer&) = delete;
    Rasterizer& operator=(const Rasterizer&) = delete;

    /// Whether the fast paths gather and sort the cells of paths begun from
    /// now on (the default), or AGG's cell store and sort alone do.
    void fastPaths(bool on) { fast_ = on; }
    bool fastPaths() const { return fast_; }

    /// Resets and gives back the memory of the cells: after a path that
    /// could not be had, or to hold nothing between drawings.
    void release() {
        reset();
        outline_.release();
        std::vector<fast::CoverageGrid::Line>().swap(lines_.lines);
        bands_.release();
    }

    /// Drops all cells and the start point: the next line-to starts at (0, 0).
    void reset() {
        outline_.reset();
        if (dense_) grid_.clear();
        if (banded_) bands_.clear();
        dense_ = banded_ = sorted_ = false;
        lines_.start();
        shortcut_ = lines_.kept;
        status_ = Initial;
        startX_ = startY_ = 0;
        clipMoveTo(0, 0);
    }
    void reset_clipping() {
        clipper_.reset_clipping();
        clipping_ = false;
        reset();
    }
    void clip_box(double x1, double y1, double x2, double y2) {
        agg::rect_i box(conv_type::upscale(x1), conv_type::upscale(y1), conv_type::upscale(x2), conv_type::upscale(y2));
        clipper_.clip_box(box.x1, box.y1, box.x2, box.y2);
        box_ = box.normalize();
        clipping_ = true;
        reset();
    }
    /// Whether it is as clip_box(0, 0, 0, 0) leaves it: shut, with no cell
    /// and nothing moved to since, so that call would change nothing.
    bool shutAndEmpty() const {
        return status_ == Initial && clipping_ && box_.x1 == 0 && box_.y1 == 0 && box_.x2 == 0 && box_.y2 == 0 &&
               !dense_ && !banded_ && !sorted_ && !behind_ && outline_.total_cells() == 0 && lines_.lines.empty();
    }
    void filling_rule(agg::filling_rule_e rule) { rule_ = rule; }
    void auto_close(bool flag) { autoClose_ = flag; }

    template <class GammaF>
    void gamma(const GammaF& f) {
        for (int i = 0; i < aa_scale; ++i) gamma_[i] = int(agg::uround(f(double(i) / aa_mask) * aa_mask));
        // The grid's sweep skips what has no coverage: with a table that
        // gives some to none, AGG's cells take over.
        if (dense_ && gamma_[0] != 0) {
            grid_.clear();
            dense_ = false;
            lines_.flush();
        }
        if (banded_ && gamma_[0] != 0) unband();
    }
    unsigned apply_gamma(unsigned cover) const { return unsigned(gamma_[cover]); }

    void move_to(int x, int y) { moveTo(conv_type::downscale(x), conv_type::downscale(y)); }
    void line_to(int x, int y) { lineTo(conv_type::downscale(x), conv_type::downscale(y)); }
    void move_to_d(double x, double y) { moveTo(conv_type::upscale(x), conv_type::upscale(y)); }
    void line_to_d(double x, double y) { lineTo(conv_type::upscale(x), conv_type::upscale(y)); }
    void close_polygon() {
        if (status_ == LineTo) {
            clipLineTo(startX_, startY_);
            status_ = Closed;
        }
    }
    void add_vertex(double x, double y, unsigned cmd) {
        if (agg::is_move_to(cmd)) move_to_d(x, y);
        else if (agg::is_vertex(cmd)) line_to_d(x, y);
        else if (agg::is_close(cmd)) close_polygon();
    }
    void edge(int x1, int y1, int x2, int y2) {
        edgeUp(conv_type::downscale(x1), conv_type::downscale(y1), conv_type::downscale(x2), conv_type::downscale(y2));
    }
    void edge_d(double x1, double y1, double x2, double y2) {
        edgeUp(conv_type::upscale(x1), conv_type::upscale(y1), conv_type::upscale(x2), conv_type::upscale(y2));
    }

    template <class VertexSource>
    void add_path(VertexSource& vs, unsigned pathId = 0) {
        double x = 0, y = 0;
        unsigned cmd;
        vs.rewind(pathId);
        if (sorted_) reset();
        while (!agg::is_stop(cmd = vs.vertex(&x, &y))) add_vertex(x, y, cmd);
    }

    int min_x() const { return dense_ || banded_ ? lines_.x1 : outline_.min_x(); }
    int max_x() const { return dense_ || banded_ ? lines_.x2 : outline_.max_x(); }
    /// The rows of the cells.
    int cells_min_y() const { return dense_ || banded_ ? lines_.y1 : outline_.min_y(); }
    int cells_max_y() const { return dense_ || banded_ ? lines_.y2 : outline_.max_y(); }
    /// The rows swept: those of the cells, within the row window.
    int min_y() const {
        int y = cells_min_y();
        return y < windowTop_ ? windowTop_ : y;
    }
    int max_y() const {
        int y = cells_max_y();
        return y > windowBottom_ ? windowBottom_ : y;
    }
    /// Sweeps rows top ... bottom (inclusive) alone from now on; the cells
    /// are gathered as before, so each of those rows gets the same coverage.
    /// Rows are independent: the others are simply never swept.
    void rowWindow(int top, int bottom) {
        windowTop_ = top;
        windowBottom_ = bottom;
    }

    void sort() {
        if (autoClose_) close_polygon();
        if (!sorted_ && lines_.kept) {
            // Kept lines: the grid when it can take them, else dense
            // bands, when the sweep would give AGG's coverage from them;
            // else the cell store.
            lines_.box();
            swept_ = false;
            if (autoClose_ && gamma_[0] == 0) {
                dense_ = buildGrid();
                if (!dense_) {
                    banded_ = bands_.prepare(lines_.lines.data(), lines_.lines.size(), lines_.x1, lines_.y1,
                                             lines_.x2, lines_.y2);
                    // The calling thread sweeps with nothing more to allocate.
                    if (banded_) bands_.reserve();
                }
            }
            if (!dense_ && !banded_) lines_.flush();
        }
        sorted_ = true;
        if (!dense_ && !banded_) outline_.sort_cells(fast_);
    }
    bool rewind_scanlines() {
        sort();
        startSweep();
        if (total_cells() == 0) return false;
        scanY_ = min_y();
        return true;
    }
    bool navigate_scanline(int y) {
        sort();
        startSweep();
        if (total_cells() == 0 || y < min_y() || y > max_y()) return false;
        scanY_ = y;
        return true;
    }

    /// The coverage 0 ... 255 (through the gamma table) of a cell whose
    /// doubled signed area, in subpixels squared, is `area`.
    unsigned calculate_alpha(std::int64_t area) const {
        std::int64_t cover = area >> (agg::poly_subpixel_shift * 2 + 1 - aa_shift);
        if (cover < 0) cover = -cover;
        if (rule_ == agg::fill_even_odd) {
            cover &= aa_mask2;
            if (cover > aa_scale) cover = aa_scale2 - cover;
        }
        if (cover > aa_mask) cover = aa_mask;
        return unsigned(gamma_[cover]);
    }

    /// Fills `sl` with the next scanline that has coverage; false when none is left.
    template <class Scanline>
    bool sweep_scanline(Scanline& sl) {
        for (;;) {
            if (scanY_ > max_y()) return false;
            if (sweepRow(scanY_, sl)) break;
            ++scanY_;
        }
        ++scanY_;
        return true;
    }

    /// The number of cells gathered (all of them once sorted); for a path
    /// in the grid, the number of its lines, and in bands about the number
    /// of cells the store would hold (none when it has no cells).
    unsigned total_cells() const {
        if (dense_) return unsigned(lines_.lines.size());
        if (banded_) {
            std::uint64_t n = bands_.cellEstimate();
            return n > std::numeric_limits<unsigned>::max() ? std::numeric_limits<unsigned>::max() : unsigned(n);
        }
        return outline_.total_cells();
    }

    /// The rows whose cells are gathered together when the sweep reaches
    /// them (a band of a banded path), from cells_min_y(); 1 when all are
    /// gathered at the sort.
    int sweepUnit() const { return banded_ ? bands_.bandRows() : 1; }

    /// After a sweep: throws std::bad_alloc when a band of it could not have
    /// its memory (on a worker thread; its rows were left out).
    void checkSwept() const {
        if (banded_ && bands_.failed()) throw std::bad_alloc();
    }

    /// Fills `sl` with the coverage of row y (min_y() ... max_y() of a sorted
    /// rasterizer); false when the row has none. Rows are independent: bands
    /// of them may be swept at the same time, each into its own scanline.
    /// Each row is swept once after rewind_scanlines or navigate_scanline.
    template <class Scanline>
    bool sweepRow(int y, Scanline& sl) const {
        if (dense_) return grid_.sweepRow(y, sl, [this](std::int64_t area) { return calculate_alpha(area); });
        if (banded_) return bands_.sweepRow(y, sl, [this](std::int64_t area) { return calculate_alpha(area); });
        constexpr std::int64_t kCoverToArea = std::int64_t(1) << (agg::poly_subpixel_shift + 1);
        sl.reset_spans();
        unsigned n = outline_.scanline_num_cells(unsigned(y));
        const WideCell* const* cells = outline_.scanline_cells(unsigned(y));
        std::int64_t cover = 0;
        while (n) {
            const WideCell* cur = *cells;
            int x = cur->x;
            std::int64_t area = cur->area;
            cover += cur->cover;
            // All cells of the same x.
            while (--n) {
                cur = *++cells;
                if (cur->x != x) break;
                area += cur->area;
                cover += cur->cover;
            }
            if (area) {
                unsigned alpha = calculate_alpha(cover * kCoverToArea - area);
                if (alpha) sl.add_cell(x, alpha);
                ++x;
            }
            if (n && cur->x > x) {
                unsigned alpha = calculate_alpha(cover * kCoverToArea);
                if (alpha) sl.add_span(x, unsigned(cur->x - x), alpha);
            }
        }
        if (!sl.num_spans()) return false;
        sl.finalize(y);
        return true;
    }

    bool hit_test(int tx, int ty) {
        if (!navigate_scanline(ty)) return false;
        agg::scanline_hit_test sl(tx);
        sweep_scanline(sl);
        return sl.hit();
    }

private:
    enum Status { Initial, MoveTo, LineTo, Closed };

    /// What the clipper draws into: the lines kept for the grid and the
    /// bands, or, on the reference path or once a path is left to it, the
    /// cell store.
    class Lines {
    public:
        explicit Lines(Rasterizer& r) : ras_(r) {}
        /// A new path: kept on the fast paths.
        void start() {
            lines.clear();
            kept = ras_.fast_;
            x1 = y1 = std::numeric_limits<int>::max();
            x2 = y2 = std::numeric_limits<int>::min();
        }
        /// AGG's cell store splits a line 16384 pixels wide or more in two
        /// but then draws it whole as well, which counts its cover twice;
        /// such lines are split here, as it means to, before they reach it.
        void line(int ax, int ay, int bx, int by) {
            constexpr long long wide = 16384LL << agg::poly_subpixel_shift;
            long long dx = (long long)bx - ax;
            if (dx >= wide || dx <= -wide) {
                int cx = (int)(((long long)ax + bx) >> 1);
                int cy = (int)(((long long)ay + by) >> 1);
                line(ax, ay, cx, cy);
                line(cx, cy, bx, by);
                return;
            }
            // Lines after the sort of a banded path: the bands read the
            // kept lines, which stay as they are; all go to the cell store.
            if (ras_.banded_) ras_.unband();
            if (!kept) {
                ras_.outline_.line(ax, ay, bx, by);
                return;
            }
            lines.push_back({ax, ay, bx, by});
        }
        /// Sets x1 ... y2 to the pixel box of the kept lines' end points, as
        /// AGG's cell store keeps it (the cells of a coordinate are its
        /// value shifted, so the box is that of the extremes).
        void box() {
            int ax = std::numeric_limits<int>::max(), ay = ax;
            int bx = std::numeric_limits<int>::min(), by = bx;
            for (const fast::CoverageGrid::Line& l : lines) {
                int lx = l.x1 < l.x2 ? l.x1 : l.x2, hx = l.x1 < l.x2 ? l.x2 : l.x1;
                int ly = l.y1 < l.y2 ? l.y1 : l.y2, hy = l.y1 < l.y2 ? l.y2 : l.y1;
                ax = lx < ax ? lx : ax;
                bx = hx > bx ? hx : bx;
                ay = ly < ay ? ly : ay;
                by = hy > by ? hy : by;
            }
            x1 = ax >> agg::poly_subpixel_shift;
            y1 = ay >> agg::poly_subpixel_shift;
            x2 = bx >> agg::poly_subpixel_shift;
            y2 = by >> agg::poly_subpixel_shift;
        }
        /// Hands the kept lines to the cell store, which takes all later ones.
        void flush() {
            for (const fast::CoverageGrid::Line& l : lines) ras_.outline_.line(l.x1, l.y1, l.x2, l.y2);
            kept = false;
        }

        std::vector<fast::CoverageGrid::Line> lines;
        bool kept = false;
        int x1, y1, x2, y2;

    private:
        Rasterizer& ras_;
    };

    bool buildGrid() {
        return grid_.build(lines_.lines.data(), lines_.lines.size(), lines_.x1, lines_.y1, lines_.x2, lines_.y2,
                           kCellLimit);
    }
    /// Leaves the bands for the cell store, which gets the kept lines.
    void unband() {
        bands_.clear();
        banded_ = false;
        lines_.flush();
    }
    /// The grid's sweep takes its rows: a sweep after another starts from
    /// cells gathered anew (the bands gather theirs as each sweep reaches them).
    void startSweep() {
        if (banded_) bands_.startSweep();
        if (!dense_) return;
        if (swept_) {
            grid_.clear();
            buildGrid();
        }
        swept_ = true;
    }

    void moveTo(coord_type x, coord_type y) {
        if (sorted_) reset();
        if (autoClose_) close_polygon();
        clipMoveTo(startX_ = x, startY_ = y);
        status_ = MoveTo;
    }
    void lineTo(coord_type x, coord_type y) {
        clipLineTo(x, y);
        status_ = LineTo;
    }
    void edgeUp(coord_type x1, coord_type y1, coord_type x2, coord_type y2) {
        if (sorted_) reset();
        clipMoveTo(x1, y1);
        clipLineTo(x2, y2);
        status_ = MoveTo;
    }

    // The clipper, with a shortcut: a line from a point inside the clip box
    // to another is what the clipper would pass on unchanged, and leaves it
    // in the state of a move-to its end, which it is given only before it
    // next has work to do.
    bool insideBox(coord_type x, coord_type y) const {
        return !clipping_ || (x >= box_.x1 && x <= box_.x2 && y >= box_.y1 && y <= box_.y2);
    }
    void clipMoveTo(coord_type x, coord_type y) {
        clipper_.move_to(x, y);
        behind_ = false;
        lastX_ = x;
        lastY_ = y;
        lastInside_ = insideBox(x, y);
    }
    void clipLineTo(coord_type x, coord_type y) {
        bool inside = insideBox(x, y);
        if (inside && lastInside_ && shortcut_) {
            lines_.line(lastX_, lastY_, x, y);
            behind_ = true;
        } else {
            if (behind_) clipper_.move_to(lastX_, lastY_);
            behind_ = false;
            clipper_.line_to(lines_, x, y);
        }
        lastX_ = x;
        lastY_ = y;
        lastInside_ = inside;
    }

    CellStore outline_;
    Lines lines_;
    mutable fast::CoverageGrid grid_;
    fast::DenseBands bands_;
    bool fast_ = true;  // the fast paths gather the next path
    bool dense_ = false;
    bool banded_ = false;
    bool swept_ = false;
    bool sorted_ = false;
    clip_type clipper_;
    agg::rect_i box_{0, 0, 0, 0};  // the clipper's box
    bool clipping_ = false;
    bool shortcut_ = false;  // on the fast paths
    bool behind_ = false;    // the clipper has not been given the last point
    bool lastInside_ = true;
    coord_type lastX_ = 0, lastY_ = 0;
    int gamma_[aa_scale];
    agg::filling_rule_e rule_ = agg::fill_non_zero;
    bool autoClose_ = true;
    coord_type startX_ = 0;
    coord_type startY_ = 0;
    Status status_ = Initial;
    int scanY_ = 0;
    int windowTop_ = std::numeric_limits<int>::min(), windowBottom_ = std::numeric_limits<int>::max();
};

}  // namespace vellum
