// Fills whose edges all run along pixel boundaries: the edges cut to the
// clip box as the rasterizer's clipper cuts them, and the runs of covered
// pixels of each band of rows that the same edges cross.
#include "engine/raster/Rectilinear.h"

#include <algorithm>

namespace vellum::fast {

// An edge from (x1, y1) to (x2, y2): a horizontal one covers nothing, a
// vertical one winds the pixels right of it on each of its rows; false for
// any other. The clipper moves the parts of an edge left or right of the
// clip box onto its side, rows kept, and drops the rows above and below.
bool Rectilinear::edge(int x1, int y1, int x2, int y2) {
    if (y1 == y2) return true;
    if (x1 != x2) return false;
    int lo = std::max(std::min(y1, y2), cy1_), hi = std::min(std::max(y1, y2), cy2_);
    if (lo >= hi) return true;
    // The rasterizer would have stored a cell for each row.
    cells_ += std::size_t(hi - lo);
    if (cells_ > maxCells_) return false;
    edges_.push_back({std::clamp(x1, cx1_, cx2_), lo, hi, y2 > y1 ? 1 : -1});
    return true;
}

void Rectilinear::sweepEdges() {
    bands_.clear();
    runs_.clear();
    active_.clear();
    minX_ = cx2_;
    maxX_ = cx1_;
    if (edges_.empty()) return;
    auto byTop = [](const Edge& a, const Edge& b) { return a.y1 < b.y1; };
    auto byX = [](const Edge& a, const Edge& b) { return a.x < b.x; };
    std::sort(edges_.begin(), edges_.end(), byTop);
    // Every row where an edge starts or ends begins a band.
    rows_.clear();
    for (const Edge& e : edges_) {
        rows_.push_back(e.y1);
        rows_.push_back(e.y2);
    }
    std::sort(rows_.begin(), rows_.end());
    rows_.erase(std::unique(rows_.begin(), rows_.end()), rows_.end());
    std::size_t next = 0;
    for (std::size_t k = 0; k + 1 < rows_.size(); ++k) {
        int y1 = rows_[k], y2 = rows_[k + 1];
        // The edges crossing this band, in order of x.
        active_.erase(std::remove_if(active_.begin(), active_.end(), [y1](const Edge& e) { return e.y2 <= y1; }),
                      active_.end());
        entering_.clear();
        while (next < edges_.size() && edges_[next].y1 == y1) entering_.push_back(edges_[next++]);
        if (!entering_.empty()) {
            // Merged into a store of their own (std::inplace_merge would
            // take memory from the heap on every call).
            std::sort(entering_.begin(), entering_.end(), byX);
            merged_.resize(active_.size() + entering_.size());
            std::merge(active_.begin(), active_.end(), entering_.begin(), entering_.end(), merged_.begin(), byX);
            active_.swap(merged_);
        }
        // Runs between the boundaries where the fill rule's answer changes.
        std::size_t first = runs_.size();
        std::int64_t winding = 0;
        bool inside = false;
        int from = 0;
        for (std::size_t i = 0; i < active_.size();) {
            int x = active_[i].x;
            for (; i < active_.size() && active_[i].x == x; ++i) winding += active_[i].dir;
            bool now = evenOdd_ ? (winding & 1) != 0 : winding != 0;
            if (now == inside) continue;
            inside = now;
            if (now) {
                from = x;
            } else {
                runs_.push_back({from, unsigned(x - from)});
            }
        }
        std::size_t count = runs_.size() - first;
        if (count == 0) continue;
        minX_ = std::min(minX_, runs_[first].x);
        maxX_ = std::max(maxX_, runs_.back().x + int(runs_.back().len) - 1);
        // A band with the runs of the one just above it joins that one.
        if (!bands_.empty()) {
            Band& last = bands_.back();
            if (last.y2 == y1 && last.count == count &&
                std::equal(runs_.begin() + std::ptrdiff_t(first), runs_.end(),
                           runs_.begin() + std::ptrdiff_t(last.first),
                           [](const Run& a, const Run& b) { return a.x == b.x && a.len == b.len; })) {
                last.y2 = y2;
                runs_.resize(first);
                continue;
            }
        }
        bands_.push_back({y1, y2, first, count});
    }
}

}  // namespace vellum::fast
