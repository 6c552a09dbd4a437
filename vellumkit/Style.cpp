// The companion package - style options, clip paths and colours
#include "vellumkit/Style.h"

#include <cmath>
#include <vector>

namespace kit {

// Style - options of vellumkit::configure and vellumkit::cget
// ----------------------------------------------------------------------------

namespace {

// The enumerators are positions in kOptions: Tcl_GetIndexFromObj yields such a position, and
// readChanges indexes its value array by them. A new option goes at the same place in both lists,
// before OptionCount, which sizes that array.
enum Option { Dash, DashOffset, ExactColors, FillRule, LineCap, LineJoin, PipelineOption, Shaping, OptionCount };
const char* const kOptions[] = {"-dash", "-dashoffset", "-exactcolors", "-fillrule", "-linecap", "-linejoin",
                                "-pipeline", "-shaping", nullptr};

// Symbolic values by the engine's numbers.
const char* const kCaps[] = {"butt", "square", "round", nullptr};
// Runs parallel to kCaps: capName turns an engine number into the name at the same index, apply
// goes the other way. A name added without its number here would make capName read past the end,
// as its loop stops only at the null in kCaps.
const int kCapValues[] = {VELLUM_CAP_BUTT, VELLUM_CAP_SQUARE, VELLUM_CAP_ROUND};
const char* const kJoins[] = {"miter", "round", "bevel", nullptr};
const int kJoinValues[] = {VELLUM_JOIN_MITER, VELLUM_JOIN_ROUND, VELLUM_JOIN_BEVEL};
// Needs no table of numbers, since the index is itself the even-odd flag: 0 for nonzero, 1 for
// evenodd. optionValue and apply both rely on this order.
const char* const kRules[] = {"nonzero", "evenodd", nullptr};
const char* const kPipelines[] = {"fast", "reference", nullptr};
const int kPipelineValues[] = {VELLUM_PIPELINE_FAST, VELLUM_PIPELINE_REFERENCE};

Tcl_Obj* capName(int c) {
    for (int i = 0; kCaps[i]; ++i)
        if (kCapValues[i] == c) return Tcl_NewStringObj(kCaps[i], -1);
    return Tcl_NewIntObj(c);  // a number set through Agg that has no name
}

Tcl_Obj* joinName(int j) {
    for (int i = 0; kJoins[i]; ++i)
        if (kJoinValues[i] == j) return Tcl_NewStringObj(kJoins[i], -1);
    return Tcl_NewIntObj(j);
}

/// The dash lengths as they were set, and the offset.
std::vector<double> dashOf(VellumDrawing* d, double& offset) {
    // Room for the longest pattern the engine holds, so one call fetches both the lengths and the
    // offset.
    std::vector<double> lengths(api().maxDashLengths);
    unsigned n = api().dash(d, lengths.data(), unsigned(lengths.size()), &offset);
    // The count is capped at the buffer's size, so that a larger one could not add zeros that were
    // never part of the pattern.
    lengths.resize(std::min<std::size_t>(n, lengths.size()));
    return lengths;
}

// Gives the present value of option k as a new Tcl object, in a form that configure accepts back,
// except for a cap or join number without a name. An index outside the enum gives an empty object.
Tcl_Obj* optionValue(VellumDrawing* d, int k) {
    const VellumStubs& t = api();
    double offset;
    switch (k) {
        case Dash: {
            Tcl_Obj* l = Tcl_NewListObj(0, nullptr);
            for (double v : dashOf(d, offset)) Tcl_ListObjAppendElement(nullptr, l, Tcl_NewDoubleObj(v));
            return l;
        }
        // The lengths are dropped here: dashOf is called only for the offset it writes through its
        // reference.
        case DashOffset: return dashOf(d, offset), Tcl_NewDoubleObj(offset);
        case ExactColors: return Tcl_NewBooleanObj(t.exactColors(d));
        case FillRule: return Tcl_NewStringObj(kRules[t.fillEvenOdd(d) ? 1 : 0], -1);
        case LineCap: return capName(t.lineCap(d));
        case LineJoin: return joinName(t.lineJoin(d));
        case PipelineOption: return Tcl_NewStringObj(kPipelines[t.pipeline(d) == VELLUM_PIPELINE_FAST ? 0 : 1], -1);
        case Shaping: return Tcl_NewBooleanObj(t.shaping(d));
    }
    return Tcl_NewObj();
}

/// The new state, read completely before any of it is applied.
struct Changes {
    // Each flag says that its option was given and its value read; apply leaves the drawing's
    // setting alone where the flag is false.
    bool dash = false, offset = false, exact = false, rule = false, cap = false, join = false, pipeline = false, shaping = false;
    std::vector<double> lengths;
    double dashOffset = 0.0;
    // The ...Index fields are positions in the name tables, not engine numbers; apply translates
    // them.
    int exactOn = 0, ruleIndex = 0, capIndex = 0, joinIndex = 0, pipelineIndex = 0, shapingOn = 0;
};

// Reads a dash list into out. An empty list is valid and gives an empty pattern; on failure out
// may hold the lengths read so far, so it is of use only after true.
bool readDash(Tcl_Interp* interp, Tcl_Obj* o, std::vector<double>& out) {
    int n;
    Tcl_Obj** e;
    if (Tcl_ListObjGetElements(interp, o, &n, &e) != TCL_OK) return recode(interp, {"VALUE"}), false;
    // A pattern with an odd count is charged twice its length against the engine's limit: 3
    // lengths count as 6, 4 as 4. Hence the halved limit in the message.
    unsigned total = n % 2 ? 2u * unsigned(n) : unsigned(n);
    if (total > api().maxDashLengths) {
        fail(interp,
             Tcl_ObjPrintf("dash pattern of %d lengths is too long: at most %u (%u when the count is odd)", n,
                           api().maxDashLengths, api().maxDashLengths / 2),
             {"VALUE"});
        return false;
    }
    out.clear();
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
        double v;
        // Tcl reads "Inf" as a valid double, so finiteness is tested separately. The null
        // interpreter keeps Tcl's own message out, as one wording serves all three failures.
        if (Tcl_GetDoubleFromObj(nullptr, e[i], &v) != TCL_OK || !std::isfinite(v) || v < 0.0) {
            fail(interp, Tcl_ObjPrintf("bad dash length \"%s\": must be a finite number of 0 or more",
                                       Tcl_GetString(e[i])),
                 {"VALUE"});
            return false;
        }
        sum += v;
        out.push_back(v);
    }
    // Single zeros are allowed, but {0 0} is refused for its sum of 0. Finite lengths can still
    // overflow together: {1e308 1e308} sums to infinity and is refused too.
    if (n > 0 && !(sum > 0.0 && std::isfinite(sum))) {
        fail(interp, "dash pattern needs a total length above 0 and finite", {"VALUE"});
        return false;
    }
    return true;
}

bool readChanges(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[], Changes& c) {
    Tcl_Obj* v[OptionCount];
    if (!optionArgs(interp, objc, objv, kOptions, v)) return false;
    // The flag takes the reader's result inside the condition, so it is true only for a value that
    // was given and read; the first bad value ends the reading.
    if (v[Dash] && !(c.dash = readDash(interp, v[Dash], c.lengths))) return false;
    if (v[DashOffset] && !(c.offset = finiteArg(interp, v[DashOffset], c.dashOffset))) return false;
    if (v[ExactColors]) {
        if (Tcl_GetBooleanFromObj(interp, v[ExactColors], &c.exactOn) != TCL_OK) return recode(interp, {"VALUE"}), false;
        c.exact = true;
    }
    if (v[FillRule] && !(c.rule = choiceArg(interp, v[FillRule], kRules, "fill rule", c.ruleIndex))) return false;
    if (v[LineCap] && !(c.cap = choiceArg(interp, v[LineCap], kCaps, "line cap", c.capIndex))) return false;
    if (v[LineJoin] && !(c.join = choiceArg(interp, v[LineJoin], kJoins, "line join", c.joinIndex))) return false;
    if (v[PipelineOption] &&
        !(c.pipeline = choiceArg(interp, v[PipelineOption], kPipelines, "pipeline", c.pipelineIndex)))
        return false;
    if (v[Shaping]) {
        if (Tcl_GetBooleanFromObj(interp, v[Shaping], &c.shapingOn) != TCL_OK) return recode(interp, {"VALUE"}), false;
        c.shaping = true;
    }
    return true;
}

void apply(VellumDrawing* d, const Changes& c) {
    const VellumStubs& t = api();
    // The engine takes lengths and offset in one call, so whichever was not given is first read
    // back from the drawing. With a pattern {4 2} at offset 0, -dashoffset 3 alone sets {4 2} at
    // 3.
    if (c.dash || c.offset) {
        double offset;
        std::vector<double> lengths = dashOf(d, offset);
        if (c.dash) lengths = c.lengths;
        if (c.offset) offset = c.dashOffset;
        t.setDash(d, lengths.data(), unsigned(lengths.size()), offset);
    }
    if (c.exact) t.setExactColors(d, c.exactOn != 0);
    if (c.rule) t.setFillEvenOdd(d, c.ruleIndex == 1);
    if (c.cap) t.setLineCap(d, kCapValues[c.capIndex]);
    if (c.join) t.setLineJoin(d, kJoinValues[c.joinIndex]);
    if (c.pipeline) t.setPipeline(d, kPipelineValues[c.pipelineIndex]);
    if (c.shaping) t.setShaping(d, c.shapingOn != 0);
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
Code configureDrawing(Tcl_Interp* interp, Drawing drawing, frame::Words<> options) {
    VellumDrawing* d = drawing.object;
    if (options.objc == 0) {
        Tcl_SetObjResult(interp, optionList(kOptions, [d](int k) { return optionValue(d, k); }));
        return TCL_OK;
    }
    // A single word is always a query, even for an option that takes a value.
    if (options.objc == 1) return cgetDrawing(interp, drawing, options.objv[0]);
    Changes c;
    if (!readChanges(interp, options.objc, options.objv, c)) return TCL_ERROR;
    apply(d, c);
    return TCL_OK;
}

Code cgetDrawing(Tcl_Interp* interp, Drawing d, Tcl_Obj* option) {
    int k;
    // Flag 0 lets Tcl accept unique abbreviations: "-dasho" finds -dashoffset, and "-dash" is an
    // exact match although it also begins -dashoffset, while "-line" is ambiguous and fails.
    if (Tcl_GetIndexFromObj(interp, option, kOptions, "option", 0, &k) != TCL_OK) return recode(interp, {"OPTION"});
    Tcl_SetObjResult(interp, optionValue(d.object, k));
    return TCL_OK;
}

// Style - clip paths
// ----------------------------------------------------------------------------

Code clipPath(Tcl_Interp*, Drawing d) {
    api().clipToPath(d.object);
    return TCL_OK;
}

Code clipReset(Tcl_Interp*, Drawing d) {
    api().resetClip(d.object);
    return TCL_OK;
}

Code clipActive(Tcl_Interp* interp, Drawing d) {
    Tcl_SetObjResult(interp, Tcl_NewBooleanObj(api().hasClipPath(d.object)));
    return TCL_OK;
}

// Style - colours
// ----------------------------------------------------------------------------

/// vellumkit::color colour: the colour as the drawing library reads it, in its
/// printed form "#RRGGBB,AA".
Code colorValue(Tcl_Interp* interp, Tcl_Obj* colour) {
    VellumColor c;
    if (!colorArg(interp, colour, c)) return TCL_ERROR;
    Tcl_SetObjResult(interp, api().newColorObj(c));
    return TCL_OK;
}

/// vellumkit::offlineColors ?boolean?: whether colours of this interpreter
/// are read without Tk's main window (the standard names and "#" forms).
Code offlineColors(Tcl_Interp* interp, frame::Words<1> value) {
    // -1 marks a call without an argument, distinct from the 0 or 1 that Tcl stores for a boolean.
    int on = -1;
    if (value.objc && Tcl_GetBooleanFromObj(interp, value.objv[0], &on) != TCL_OK) return recode(interp, {"VALUE"});
    // The -1 is passed on unchanged; reduced by "on != 0" like the rest, it would become 1 and be
    // taken for a request to switch on.
    Tcl_SetObjResult(interp, Tcl_NewBooleanObj(api().offlineColors(interp, on == -1 ? -1 : on != 0)));
    return TCL_OK;
}

}  // namespace kit
