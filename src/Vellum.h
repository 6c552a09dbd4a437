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
    /// The hold on the target's memory (views of the target share it).
    const frame::CheckedSpan& span() const { return span_; }

private:
    frame::CheckedSpan span_;
};

/// A view as scripts hold it: the view plus a checked hold on the memory it
/// views. Every `AggPixmap` the library hands out is one of these.
class CheckedPixmap : public AggPixmap {
public:
    /// Takes `view`'s fields with `span` as the hold on its memory.
    void assign(const AggPixmap& view, const frame::CheckedSpan& span) {
        static_cast<AggPixmap&>(*this) = view;
        span_ = span;
        revalidate();
    }
    /// Gives up the pixels when their memory is no longer live (called on
    /// every use of the view from a script).
    void revalidate() {
        if (buffer) live = span_.stillLive();
    }
    const frame::CheckedSpan& span() const { return span_; }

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
template <>
inline void frame::onUse<AggPixmap>(AggPixmap* p) {
    static_cast<CheckedPixmap*>(p)->revalidate();
}

// Vellum - enumeration type texts, in prototype lines
// ----------------------------------------------------------------------------

template <>
inline constexpr const char* frame::enumName<vellum::LineCap> = "enum LineCap";
template <>
inline constexpr const char* frame::enumName<vellum::LineJoin> = "enum LineJoin";
template <>
inline constexpr const char* frame::enumName<vellum::DrawPathFlag> = "enum DrawPathFlag";
template <>
inline constexpr const char* frame::enumName<vellum::BlendMode> = "enum BlendMode";
template <>
inline constexpr const char* frame::enumName<vellum::ViewportOption> = "enum ViewportOption";
template <>
inline constexpr const char* frame::enumName<vellum::Direction> = "enum Direction";
template <>
inline constexpr const char* frame::enumName<vellum::FontCacheType> = "enum FontCacheType";
template <>
inline constexpr const char* frame::enumName<vellum::TextAlign> = "enum TextAlign";

/// The "_p_double" of the in-out numbers (the ledger never holds one today).
template <>
struct frame::TypeOf<double> {
    static const TypeInfo& info() { return vellum_types::inUse(vellum_types::DoubleT); }
};
