// Vellum: the class behind every `Agg` object. It is the engine, plus what
// the Tcl side needs: a checked hold on the target's memory.
#pragma once

#include "binding/Convert.h"
#include "binding/Ledger.h"
#include "binding/ObjectCommands.h"
#include "engine/AggKit.h"
#include "pixmap/AggPixmap.h"

using vellum::AggPixmap;

class Vellum : public vellum::AggKit {
public:
    /// Attaches script memory whose rows were checked to lie in one live block.
    void attachChecked(std::uint8_t* buffer, unsigned width, unsigned height, int stride,
                       const frame::CheckedSpan& span);
    /// Withdraws the target when its memory is no longer live (called on
    /// every use of the object from a script).
    void revalidate() {
        if (target().buffer) setTargetLive(span_.stillLive());
    }

private:
    frame::CheckedSpan span_;
};

// Vellum - the drawing library's pointer types
// ----------------------------------------------------------------------------

namespace vellum_types {
/// Indexes of the library's type table (sorted by mangled name).
enum : int { AggPixmapT, RectDT, TclInterpT, TransformationsT, VellumT, CharT, DoubleT, UnsignedCharT, Count };
const frame::TypeInfo& inUse(int index);
}  // namespace vellum_types

template <>
struct frame::TypeOf<Vellum> {
    static const TypeInfo& info() { return vellum_types::inUse(vellum_types::VellumT); }
};
template <>
struct frame::TypeOf<AggPixmap> {
    static const TypeInfo& info() { return vellum_types::inUse(vellum_types::AggPixmapT); }
};
template <>
struct frame::ObjectTexts<Vellum> {
    static constexpr const char* pointer = "Vellum *";
    static constexpr const char* constPointer = "Vellum const *";
    static constexpr const char* reference = "Vellum &";
    static constexpr const char* constReference = "Vellum const &";
};
template <>
struct frame::ObjectTexts<AggPixmap> {
    static constexpr const char* pointer = "AggPixmap *";
    static constexpr const char* constPointer = "AggPixmap const *";
    static constexpr const char* reference = "AggPixmap &";
    static constexpr const char* constReference = "AggPixmap const &";
};
template <>
inline void frame::onUse<Vellum>(Vellum* v) {
    v->revalidate();
}
