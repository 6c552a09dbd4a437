// VertexStore: the vertex container of the current path. It keeps AGG's
// vertex container interface and its meaning (what agg::vertex_block_storage
// answers, this answers: commands kept as 8-bit values, 0.0 and path_cmd_stop
// for an empty store), with its vertices in one run of coordinates and one
// run of commands instead of blocks of 256. A shape that draws the same
// figure again compares the commands in one go and rewrites the coordinates
// through a plain pointer.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "agg_basics.h"
#include "agg_path_storage.h"

namespace vellum {

class VertexStore {
public:
    using value_type = double;

    VertexStore() = default;
    VertexStore(const VertexStore& v) { *this = v; }
    ~VertexStore() { free_all(); }
    VertexStore& operator=(const VertexStore& v) {
        if (this == &v) return *this;
        remove_all();
        if (!v.total_) return *this;
        reserve(v.total_);
        std::memcpy(xy_, v.xy_, sizeof(double) * 2 * std::size_t(v.total_));
        std::memcpy(cmd_, v.cmd_, v.total_);
        total_ = v.total_;
        return *this;
    }

    void remove_all() { total_ = 0; }
    void free_all() {
        std::free(xy_);
        std::free(cmd_);
        xy_ = nullptr;
        cmd_ = nullptr;
        total_ = capacity_ = 0;
    }

    void add_vertex(double x, double y, unsigned cmd) {
        if (total_ == capacity_) grow(total_ + std::size_t(1));
        xy_[2 * std::size_t(total_)] = x;
        xy_[2 * std::size_t(total_) + 1] = y;
        cmd_[total_] = agg::int8u(cmd);
        ++total_;
    }
    void modify_vertex(unsigned idx, double x, double y) {
        xy_[2 * std::size_t(idx)] = x;
        xy_[2 * std::size_t(idx) + 1] = y;
    }
    void modify_vertex(unsigned idx, double x, double y, unsigned cmd) {
        modify_vertex(idx, x, y);
        cmd_[idx] = agg::int8u(cmd);
    }
    void modify_command(unsigned idx, unsigned cmd) { cmd_[idx] = agg::int8u(cmd); }
    void swap_vertices(unsigned v1, unsigned v2) {
        std::swap(xy_[2 * std::size_t(v1)], xy_[2 * std::size_t(v2)]);
        std::swap(xy_[2 * std::size_t(v1) + 1], xy_[2 * std::size_t(v2) + 1]);
        std::swap(cmd_[v1], cmd_[v2]);
    }

    unsigned last_command() const { return total_ ? cmd_[total_ - 1] : unsigned(agg::path_cmd_stop); }
    unsigned last_vertex(double* x, double* y) const {
        return total_ ? vertex(total_ - 1, x, y) : unsigned(agg::path_cmd_stop);
    }
    unsigned prev_vertex(double* x, double* y) const {
        return total_ > 1 ? vertex(total_ - 2, x, y) : unsigned(agg::path_cmd_stop);
    }
    double last_x() const { return total_ ? xy_[2 * std::size_t(total_ - 1)] : 0.0; }
    double last_y() const { return total_ ? xy_[2 * std::size_t(total_ - 1) + 1] : 0.0; }

    unsigned total_vertices() const { return total_; }
    unsigned vertex(unsigned idx, double* x, double* y) const {
        *x = xy_[2 * std::size_t(idx)];
        *y = xy_[2 * std::size_t(idx) + 1];
        return cmd_[idx];
    }
    unsigned command(unsigned idx) const { return cmd_[idx]; }

    /// Whether the store holds exactly these `n` commands (8-bit values).
    bool holdsCommands(const agg::int8u* cmd, unsigned n) const {
        if (total_ != n) return false;
        // Eight at a time, inline: a shape's figure has a few.
        unsigned i = 0;
        for (; i + 8 <= n; i += 8) {
            std::uint64_t a, b;
            std::memcpy(&a, &cmd_[i], 8);
            std::memcpy(&b, &cmd[i], 8);
            if (a != b) return false;
        }
        for (; i < n; ++i)
            if (cmd_[i] != cmd[i]) return false;
        return true;
    }
    /// The coordinates, x and y of vertex i at 2i and 2i + 1, for as many
    /// vertices as the store holds.
    double* coordinates() { return xy_; }

private:
    void reserve(std::size_t n) {
        if (n > capacity_) grow(n);
    }
    /// Room for at least `need` vertices (at least double the present room),
    /// the vertices kept; never more than an unsigned count can index. The
    /// runs grow in place where the allocator can (a large run is remapped,
    /// not copied).
    void grow(std::size_t need) {
        if (need > UINT_MAX) throw std::bad_alloc();
        std::size_t cap = std::size_t(capacity_) * 2;
        if (cap < kFirstCapacity) cap = kFirstCapacity;
        if (cap < need) cap = need;
        if (cap > UINT_MAX) cap = UINT_MAX;
        void* xy = std::realloc(xy_, sizeof(double) * 2 * cap);
        if (!xy) throw std::bad_alloc();
        xy_ = static_cast<double*>(xy);
        void* cmd = std::realloc(cmd_, cap);
        if (!cmd) throw std::bad_alloc();
        cmd_ = static_cast<agg::int8u*>(cmd);
        capacity_ = unsigned(cap);
    }

    static constexpr std::size_t kFirstCapacity = 256;  // AGG's block
    double* xy_ = nullptr;       // malloc'd: 2 x capacity_
    agg::int8u* cmd_ = nullptr;  // malloc'd: capacity_
    unsigned total_ = 0;
    unsigned capacity_ = 0;
};

/// The current path: AGG's path interface over the store above.
using PathStore = agg::path_base<VertexStore>;

}  // namespace vellum
