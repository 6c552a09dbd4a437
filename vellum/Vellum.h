// Vellum: the class behind every `Agg` object. It is the engine, plus what
// the Tcl side needs: a checked hold on the target's memory, and the change
// notification, a script run once after the pixels change until the
// application acknowledges with `updated`.
#pragma once

#include <string>

#include <tcl.h>

#include "binding/Convert.h"
#include "binding/FreshMemory.h"
#include "binding/Ledger.h"
#include "binding/ObjectCommands.h"
#include "engine/AggKit.h"
#include "pixmap/AggPixmap.h"

using vellum::AggPixmap;

/// Drawing objects live at fresh addresses: a pointer string kept from a
/// deleted object never names a later one.
class Vellum : public vellum::AggKit, public frame::FreshAddress {
public:
    /// Small paths are drawn by the worker pool (AggKit::setDeferredDrawing)
    /// where there is one.
    Vellum() { setDeferredDrawing(true); }
    ~Vellum() override;

    // --- Change notification ---
    /// Records the calling interpreter and a copy of the script; the
    /// notified state stays as it is.
    void setUpdateScript(Tcl_Interp* interp, Tcl_Obj* script);
    /// Re-arms the notification.
    void updated() { notified_ = false; }
    /// The engine's clear, then the notification step.
    void clear(vellum::Color c);

    // Each pixel-writing slot: the engine's own, then the notification step.
    void blendImage(AggPixmap& img, double dstX, double dstY, unsigned alpha) override;
    void blendImage(AggPixmap& img, int imgX1, int imgY1, int imgX2, int imgY2, double dstX, double dstY,
                    unsigned alpha) override;
    void render(bool fill) override;
    void renderImage(const AggPixmap& img, int x1, int y1, int x2, int y2, const double* parallelogram) override;

    // --- Lifetime across scripts ---
    // A command running on the object holds it: a script it runs may delete
    // the object, which then goes when the last hold ends.
    void hold() { ++holds_; }
    void release() {
        if (--holds_ == 0 && retired_) delete this;
    }
    /// Destroys the object now, or when the last hold ends; a retired object
    /// draws nothing more.
    void retire();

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

protected:
    /// The target's memory is still the script's: a path handed to the
    /// workers now is painted before it can be given back. Only blocks
    /// qualify: borrowed memory (a photo's) may go with its owner unseen.
    bool targetHolds() override { return target().buffer && span_.tracked() && span_.stillLive(); }
    /// Not while a script waits to be told of the next paint, which runs
    /// after each one.
    bool mayDeferDrawing() const override { return !hasScript_ && !retired_; }

private:
    struct ScriptHome;
    /// The notification step: runs the script once if armed.
    void notify();
    void leaveHome();

    frame::CheckedSpan span_;
    bool notified_ = false;
    ScriptHome* home_ = nullptr;  ///< the recorded interpreter
    std::string script_;
    bool hasScript_ = false;
    int holds_ = 0;
    bool retired_ = false;
};

/// A view as scripts hold it: the view plus a checked hold on the memory it
/// views. Every `AggPixmap` the library hands out is one of these, at a
/// fresh address.
class CheckedPixmap : public AggPixmap, public frame::FreshAddress {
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

/// Lets every library of the process wait for the paths the worker pool
/// still paints (frame::settleDrawing), and waits for them when the process
/// exits; called when the library loads.
void shareDrawingSettle();

// Vellum - the function table other libraries reach the objects through
// ----------------------------------------------------------------------------

struct VellumStubs;
namespace vellum {
/// The table package "vellum" provides (vellum/VellumStubs.h).
const VellumStubs& stubs();
}  // namespace vellum

// Vellum - the drawing library's pointer types
// ----------------------------------------------------------------------------

namespace vellum_types {
/// Indexes of the library's type table (sorted by mangled name).
enum : int { AggPixmapT, RectDT, TclInterpT, TransformationsT, VellumT, CharT, DoubleT, UnsignedCharT, Count };
const frame::TypeInfo& inUse(int index);
/// The record in use of the type at `Index`, as frame::TypeOf gives it.
template <int Index>
struct At {
    static const frame::TypeInfo& info() { return inUse(Index); }
};
}  // namespace vellum_types

template <>
struct frame::TypeOf<Vellum> : vellum_types::At<vellum_types::VellumT> {};
template <>
struct frame::TypeOf<AggPixmap> : vellum_types::At<vellum_types::AggPixmapT> {};
template <>
struct frame::ObjectTexts<Vellum> : frame::NamedObjectTexts<"Vellum"> {};
template <>
struct frame::ObjectTexts<AggPixmap> : frame::NamedObjectTexts<"AggPixmap"> {};
template <>
inline void frame::onUse<Vellum>(Vellum* v) {
    v->revalidate();
}
template <>
inline void frame::holdObject<Vellum>(Vellum* v) {
    v->hold();
}
template <>
inline void frame::releaseObject<Vellum>(Vellum* v) {
    v->release();
}
template <>
inline void frame::onUse<AggPixmap>(AggPixmap* p) {
    static_cast<CheckedPixmap*>(p)->revalidate();
}

// Vellum - enumeration type texts, in prototype lines
// ----------------------------------------------------------------------------

/// An enumeration's text: "enum " and its name, written once.
#define VELLUM_ENUM_NAME(E) \
    template <>             \
    inline constexpr const char* frame::enumName<vellum::E> = "enum " #E
VELLUM_ENUM_NAME(LineCap);
VELLUM_ENUM_NAME(LineJoin);
VELLUM_ENUM_NAME(DrawPathFlag);
VELLUM_ENUM_NAME(BlendMode);
VELLUM_ENUM_NAME(ViewportOption);
VELLUM_ENUM_NAME(Direction);
VELLUM_ENUM_NAME(FontCacheType);
VELLUM_ENUM_NAME(TextAlign);
VELLUM_ENUM_NAME(ImageFilter);
VELLUM_ENUM_NAME(ImageResample);
#undef VELLUM_ENUM_NAME

/// The "_p_double" of the in-out numbers (the ledger never holds one today).
template <>
struct frame::TypeOf<double> : vellum_types::At<vellum_types::DoubleT> {};
