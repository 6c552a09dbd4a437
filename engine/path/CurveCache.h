// The flattened curves of the current path, kept while one figure is drawn:
// the stroke after the fill replays the vertices the fill's pass produced
// instead of flattening the same curves again. The vertices are those of
// the source, bit for bit, in the same order, with the same commands.
#pragma once

#include "agg_array.h"
#include "agg_basics.h"

namespace vellum::fast {

/// A vertex source over `Source` (agg::conv_curve) that, while keeping,
/// records the first complete pass after a rewind and replays it on later
/// rewinds of the same path id. When not keeping it is the source itself.
template <class Source>
class CurveCache {
public:
    explicit CurveCache(Source& src) : src_(src) {}
    CurveCache(const CurveCache&) = delete;
    CurveCache& operator=(const CurveCache&) = delete;

    /// Starts (or stops) keeping; forgets what was kept either way.
    void keep(bool on) {
        keeping_ = on;
        kept_ = recording_ = replaying_ = false;
    }

    /// Stops keeping and gives back the memory of what was kept.
    void release() {
        keep(false);
        vertices_.free_all();
    }

    void rewind(unsigned id) {
        if (kept_ && id == id_) {
            next_ = 0;
            replaying_ = true;
            return;
        }
        replaying_ = false;
        src_.rewind(id);
        id_ = id;
        kept_ = false;
        recording_ = keeping_;
        if (recording_) vertices_.remove_all();
    }

    unsigned vertex(double* x, double* y) {
        if (replaying_) {
            // After the last vertex the source says stop, again and again,
            // and leaves x and y as they are.
            if (next_ == vertices_.size()) return agg::path_cmd_stop;
            const Vertex& v = vertices_[next_++];
            *x = v.x;
            *y = v.y;
            return v.cmd;
        }
        unsigned cmd = src_.vertex(x, y);
        if (recording_) {
            if (agg::is_stop(cmd)) {
                recording_ = false;
                kept_ = true;
            } else {
                vertices_.add(Vertex{*x, *y, cmd});
            }
        }
        return cmd;
    }

private:
    struct Vertex {
        double x, y;
        unsigned cmd;
    };
    Source& src_;
    agg::pod_bvector<Vertex, 8> vertices_;
    unsigned id_ = 0;
    unsigned next_ = 0;
    bool keeping_ = false, kept_ = false, recording_ = false, replaying_ = false;
};

}  // namespace vellum::fast
