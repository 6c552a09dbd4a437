// The companion package - style options, clip paths and colours
#include "vellumkit/Style.h"

#include <cmath>
#include <vector>

#include "vellum/Values.h"

namespace kit {

// Style - options of vellumkit::configure and vellumkit::cget
// ----------------------------------------------------------------------------

namespace {

enum Option { Dash, DashOffset, ExactColors, FillRule, LineCap, LineJoin, OptionCount };
const char* const kOptions[] = {"-dash", "-dashoffset", "-exactcolors", "-fillrule", "-linecap", "-linejoin",
                                nullptr};

// Symbolic values by the engine's numbers.
const char* const kCaps[] = {"butt", "square", "round", nullptr};
const vellum::LineCap kCapValues[] = {vellum::LineCap::Butt, vellum::LineCap::Square, vellum::LineCap::Round};
const char* const kJoins[] = {"miter", "round", "bevel", nullptr};
const vellum::LineJoin kJoinValues[] = {vellum::LineJoin::Miter, vellum::LineJoin::Round, vellum::LineJoin::Bevel};
const char* const kRules[] = {"nonzero", "evenodd", nullptr};

Tcl_Obj* capName(vellum::LineCap c) {
    for (int i = 0; kCaps[i]; ++i)
        if (kCapValues[i] == c) return Tcl_NewStringObj(kCaps[i], -1);
    return Tcl_NewIntObj(int(c));  // a number set through Agg that has no name
}

Tcl_Obj* joinName(vellum::LineJoin j) {
    for (int i = 0; kJoins[i]; ++i)
        if (kJoinValues[i] == j) return Tcl_NewStringObj(kJoins[i], -1);
    return Tcl_NewIntObj(int(j));
}

Tcl_Obj* optionValue(Vellum* d, int k) {
    switch (k) {
        case Dash: {
            Tcl_Obj* l = Tcl_NewListObj(0, nullptr);
            for (double v : d->dash().given()) Tcl_ListObjAppendElement(nullptr, l, Tcl_NewDoubleObj(v));
            return l;
        }
        case DashOffset: return Tcl_NewDoubleObj(d->dash().offset());
        case ExactColors: return Tcl_NewBooleanObj(d->exactColors());
        case FillRule: return Tcl_NewStringObj(kRules[d->fillEvenOdd() ? 1 : 0], -1);
        case LineCap: return capName(d->lineCap());
        case LineJoin: return joinName(d->lineJoin());
    }
    return Tcl_NewObj();
}

/// The new state, read completely before any of it is applied.
struct Changes {
    bool dash = false, offset = false, exact = false, rule = false, cap = false, join = false;
    std::vector<double> lengths;
    double dashOffset = 0.0;
    int exactOn = 0, ruleIndex = 0, capIndex = 0, joinIndex = 0;
};

bool readDash(Tcl_Interp* interp, Tcl_Obj* o, std::vector<double>& out) {
    int n;
    Tcl_Obj** e;
    if (Tcl_ListObjGetElements(interp, o, &n, &e) != TCL_OK) return recode(interp, {"VALUE"}), false;
    unsigned total = n % 2 ? 2u * unsigned(n) : unsigned(n);
    if (total > vellum::DashPattern::kMaxLengths) {
        fail(interp,
             Tcl_ObjPrintf("dash pattern of %d lengths is too long: at most %u (%u when the count is odd)", n,
                           vellum::DashPattern::kMaxLengths, vellum::DashPattern::kMaxLengths / 2),
             {"VALUE"});
        return false;
    }
    out.clear();
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
        double v;
        if (Tcl_GetDoubleFromObj(nullptr, e[i], &v) != TCL_OK || !std::isfinite(v) || v < 0.0) {
            fail(interp, Tcl_ObjPrintf("bad dash length \"%s\": must be a finite number of 0 or more",
                                       Tcl_GetString(e[i])),
                 {"VALUE"});
            return false;
        }
        sum += v;
        out.push_back(v);
    }
    if (n > 0 && !(sum > 0.0 && std::isfinite(sum))) {
        fail(interp, "dash pattern needs a total length above 0 and finite", {"VALUE"});
        return false;
    }
    return true;
}

bool readChanges(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[], Changes& c) {
    Tcl_Obj* v[OptionCount];
    if (!optionArgs(interp, objc, objv, kOptions, v)) return false;
    if (v[Dash] && !(c.dash = readDash(interp, v[Dash], c.lengths))) return false;
    if (v[DashOffset] && !(c.offset = finiteArg(interp, v[DashOffset], c.dashOffset))) return false;
    if (v[ExactColors]) {
        if (Tcl_GetBooleanFromObj(interp, v[ExactColors], &c.exactOn) != TCL_OK) return recode(interp, {"VALUE"}), false;
        c.exact = true;
    }
    if (v[FillRule] && !(c.rule = choiceArg(interp, v[FillRule], kRules, "fill rule", c.ruleIndex))) return false;
    if (v[LineCap] && !(c.cap = choiceArg(interp, v[LineCap], kCaps, "line cap", c.capIndex))) return false;
    if (v[LineJoin] && !(c.join = choiceArg(interp, v[LineJoin], kJoins, "line join", c.joinIndex))) return false;
    return true;
}

void apply(Vellum* d, const Changes& c) {
    if (c.dash || c.offset) {
        std::vector<double> lengths = c.dash ? c.lengths : d->dash().given();
        double offset = c.offset ? c.dashOffset : d->dash().offset();
        d->setDash(lengths.data(), unsigned(lengths.size()), offset);
    }
    if (c.exact) d->setExactColors(c.exactOn != 0);
    if (c.rule) d->setFillEvenOdd(c.ruleIndex == 1);
    if (c.cap) d->setLineCap(kCapValues[c.capIndex]);
    if (c.join) d->setLineJoin(kJoinValues[c.joinIndex]);
}

}  // namespace

/*
 *----------------------------------------------------------------------
 *
 * configureDrawing --
 *
 *	vellumkit::configure drawing ?option? ?value option value ...?
 *
 * Results:
 *	Without options, the list of every option and its value; with one
 *	option, its value; otherwise empty. Nothing changes when any option
 *	or value is bad.
 *
 *----------------------------------------------------------------------
 */
int configureDrawing(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    Vellum* d;
    if (!drawingArg(interp, objv[0], d)) return TCL_ERROR;
    if (objc == 1) {
        Tcl_SetObjResult(interp, optionList(kOptions, [d](int k) { return optionValue(d, k); }));
        return TCL_OK;
    }
    if (objc == 2) return cgetDrawing(interp, objc, objv);
    Changes c;
    if (!readChanges(interp, objc - 1, objv + 1, c)) return TCL_ERROR;
    apply(d, c);
    return TCL_OK;
}

int cgetDrawing(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    Vellum* d;
    if (!drawingArg(interp, objv[0], d)) return TCL_ERROR;
    int k;
    if (Tcl_GetIndexFromObj(interp, objv[1], kOptions, "option", 0, &k) != TCL_OK) return recode(interp, {"OPTION"});
    Tcl_SetObjResult(interp, optionValue(d, k));
    return TCL_OK;
}

// Style - clip paths
// ----------------------------------------------------------------------------

int clipPath(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    Vellum* d;
    if (!drawingArg(interp, objv[0], d)) return TCL_ERROR;
    d->clipToPath();
    return TCL_OK;
}

int clipReset(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    Vellum* d;
    if (!drawingArg(interp, objv[0], d)) return TCL_ERROR;
    d->resetClip();
    return TCL_OK;
}

int clipActive(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    Vellum* d;
    if (!drawingArg(interp, objv[0], d)) return TCL_ERROR;
    Tcl_SetObjResult(interp, Tcl_NewBooleanObj(d->hasClipPath()));
    return TCL_OK;
}

// Style - colours
// ----------------------------------------------------------------------------

/// vellumkit::color colour: the colour as the drawing library reads it, in its
/// printed form "#RRGGBB,AA".
int colorValue(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    vellum::Color c;
    // A private copy, so the caller's value keeps its own representation.
    Tcl_Obj* o = Tcl_DuplicateObj(objv[0]);
    Tcl_IncrRefCount(o);
    const frame::Failure* f = frame::readColor(interp, o, c);
    Tcl_DecrRefCount(o);
    if (f) {
        if (f->kind == frame::Failure::Interp) return recode(interp, {"COLOR"});
        return fail(interp, Tcl_ObjPrintf("bad colour \"%s\": %s", Tcl_GetString(objv[0]), f->text), {"COLOR"});
    }
    Tcl_SetObjResult(interp, frame::newColorObj(c));
    return TCL_OK;
}

/// vellumkit::offlineColors ?boolean?: whether colours of this interpreter
/// are read without Tk's main window (the standard names and "#" forms).
int offlineColors(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    if (objc == 1) {
        int on;
        if (Tcl_GetBooleanFromObj(interp, objv[0], &on) != TCL_OK) return recode(interp, {"VALUE"});
        if (on) Tcl_SetAssocData(interp, frame::kOfflineColorsKey, nullptr, reinterpret_cast<ClientData>(1));
        else Tcl_DeleteAssocData(interp, frame::kOfflineColorsKey);
    }
    Tcl_SetObjResult(interp, Tcl_NewBooleanObj(Tcl_GetAssocData(interp, frame::kOfflineColorsKey, nullptr) != nullptr));
    return TCL_OK;
}

}  // namespace kit
