// Vellum - the drawing object: checked target memory and the change
// notification
#include "vellum/Vellum.h"

#include <atomic>
#include <mutex>

#include "engine/workers/DrawQueue.h"

void Vellum::attachChecked(std::uint8_t* buffer, unsigned width, unsigned height, int stride,
                           const frame::CheckedSpan& span) {
    span_ = span;
    setTargetLive(!retired_);
    attach(buffer, width, height, stride);
}

// Vellum - Lifetime
// ----------------------------------------------------------------------------

Vellum::~Vellum() {
    settleDrawing();
    leaveHome();
}

void Vellum::retire() {
    settleDrawing();
    if (holds_ == 0) {
        delete this;
        return;
    }
    retired_ = true;
    setTargetLive(false);
}

// Vellum - The recorded interpreter
// ----------------------------------------------------------------------------

/// Where the script is evaluated. The interpreter forgets it when it is
/// deleted (the address becomes null), so an object that outlives its
/// interpreter never evaluates there.
struct Vellum::ScriptHome {
    std::atomic<Tcl_Interp*> interp;
    Tcl_ThreadId thread;
};

namespace {

void interpGone(ClientData cd, Tcl_Interp*) {
    static_cast<std::atomic<Tcl_Interp*>*>(cd)->store(nullptr);
}

/// Notifications nested in one another on this thread (scripts that draw
/// after `updated`, or on objects whose scripts draw back) stop here: each
/// level holds a few C frames of Tcl evaluation and drawing.
constexpr int kMaxNestedNotifications = 100;
thread_local int nestedNotifications = 0;
/// Runs of scripts within one outermost notification on this thread (it
/// and all nested in it) stop here: under the nesting limit, a script that
/// re-arms and draws twice would run some 2^100 times.
constexpr long kMaxNotificationRuns = 10000;
thread_local long notificationRuns = 0;

}  // namespace

void Vellum::leaveHome() {
    if (!home_) return;
    Tcl_Interp* interp = home_->interp.load();
    if (!interp) {
        delete home_;  // the interpreter is gone and has let go of it
    } else if (home_->thread == Tcl_GetCurrentThread()) {
        Tcl_DontCallWhenDeleted(interp, &interpGone, &home_->interp);
        delete home_;
    }
    // else: another thread's interpreter still refers to it, and is not
    // touched from here; the small record is left to it.
    home_ = nullptr;
}

// Vellum - Change notification
// ----------------------------------------------------------------------------

/*
 *----------------------------------------------------------------------
 *
 * Vellum::setUpdateScript --
 *
 *	Registers the script that the next pixel-writing step evaluates.
 *
 * Results:
 *	None.
 *
 * Side effects:
 *	Records the calling interpreter (and its thread) and replaces any
 *	earlier script; armed stays armed, notified stays notified.
 *
 *----------------------------------------------------------------------
 */
void Vellum::setUpdateScript(Tcl_Interp* interp, Tcl_Obj* script) {
    settleDrawing();  // paths handed over before are painted without a notification, as before
    Tcl_ThreadId thread = Tcl_GetCurrentThread();
    if (!home_ || home_->interp.load() != interp || home_->thread != thread) {
        leaveHome();
        home_ = new ScriptHome{{interp}, thread};
        Tcl_CallWhenDeleted(interp, &interpGone, &home_->interp);
    }
    int length = 0;
    const char* text = Tcl_GetStringFromObj(script, &length);
    script_.assign(text, std::size_t(length));
    hasScript_ = true;
}

/*
 *----------------------------------------------------------------------
 *
 * Vellum::notify --
 *
 *	The notification step: when a script is set and the object is armed,
 *	marks it notified and evaluates the script in the recorded
 *	interpreter, in the current call frame.
 *
 * Results:
 *	None. The script's completion code is ignored; its result (or error
 *	message) stays as the interpreter's result, with no error state.
 *
 * Side effects:
 *	Whatever the script does. Nothing is evaluated in an interpreter that
 *	was deleted, from another thread, beyond the nesting limit (100
 *	levels), or beyond 10,000 runs within one outermost notification.
 *	Afterwards the target is looked at again: memory the script freed is
 *	no longer drawn into.
 *
 *----------------------------------------------------------------------
 */
void Vellum::notify() {
    if (!hasScript_ || notified_ || !home_ || retired_) return;
    Tcl_Interp* interp = home_->interp.load();
    if (!interp || home_->thread != Tcl_GetCurrentThread() || Tcl_InterpDeleted(interp)) return;
    if (nestedNotifications >= kMaxNestedNotifications) return;
    if (nestedNotifications == 0) notificationRuns = 0;
    if (notificationRuns >= kMaxNotificationRuns) return;
    ++notificationRuns;
    notified_ = true;
    // The script may replace itself while it runs.
    Tcl_Obj* script = Tcl_NewStringObj(script_.data(), int(script_.size()));
    Tcl_IncrRefCount(script);
    Tcl_Preserve(interp);
    ++nestedNotifications;
    int code = Tcl_EvalObjEx(interp, script, 0);
    --nestedNotifications;
    outsideCodeRan();
    if (code != TCL_OK) {
        Tcl_Obj* result = Tcl_GetObjResult(interp);
        Tcl_IncrRefCount(result);
        Tcl_ResetResult(interp);
        Tcl_SetObjResult(interp, result);
        Tcl_DecrRefCount(result);
    }
    Tcl_Release(interp);
    Tcl_DecrRefCount(script);
    if (retired_) setTargetLive(false);
    else revalidate();
}

void Vellum::clear(vellum::Color c) {
    AggKit::clear(c);
    notify();
}

void Vellum::blendImage(AggPixmap& img, double dstX, double dstY, unsigned alpha) {
    AggKit::blendImage(img, dstX, dstY, alpha);
    notify();
}

void Vellum::blendImage(AggPixmap& img, int imgX1, int imgY1, int imgX2, int imgY2, double dstX, double dstY,
                        unsigned alpha) {
    AggKit::blendImage(img, imgX1, imgY1, imgX2, imgY2, dstX, dstY, alpha);
    notify();
}

void Vellum::render(bool fill) {
    AggKit::render(fill);
    notify();
}

void Vellum::renderImage(const AggPixmap& img, int x1, int y1, int x2, int y2, const double* parallelogram) {
    AggKit::renderImage(img, x1, y1, x2, y2, parallelogram);
    notify();
}

// Vellum - Deferred drawing across the libraries
// ----------------------------------------------------------------------------

namespace {

void settleAll() { vellum::fast::settleDrawings(); }
void settleAtExit(ClientData) { vellum::fast::settleDrawings(); }

}  // namespace

void shareDrawingSettle() {
    frame::runtime().settle.store(&settleAll, std::memory_order_release);
    static std::once_flag once;
    std::call_once(once, [] { Tcl_CreateExitHandler(&settleAtExit, nullptr); });
}
