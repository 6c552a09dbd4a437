// The companion package - the function table, errors, commands and lookups
#include "vellumkit/Kit.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "binding/Ledger.h"
#include "binding/PointerString.h"
#include "pixmap/AggPixmap.h"
#include "vellumkit/Batch.h"

namespace kit {

// Kit - the drawing library's function table
// ----------------------------------------------------------------------------

namespace {

/// Set by the first load that found a fitting table; every later load
/// finds the same one (one drawing library per process).
std::atomic<const VellumStubs*> table{nullptr};

}  // namespace

// There is no null check: fetchApi must have succeeded once before anything calls this. The
// acquire load pairs with the release store there, so a thread that sees the pointer also sees the
// table behind it.
const VellumStubs& api() { return *table.load(std::memory_order_acquire); }

bool fetchApi(Tcl_Interp* interp) {
    void* cd = nullptr;
    // On failure the package command has left its own message in the interpreter, so nothing is
    // added here.
    if (!Tcl_PkgRequireEx(interp, "vellum", "0.0", 0, &cd)) return false;
    auto* t = static_cast<const VellumStubs*>(cd);
    // The check comes before the store, so a table that does not fit is never published and one
    // from an earlier load stays in place.
    if (Tcl_Obj* why = vellumStubsMismatch(t, "vellumkit 0.0")) {
        fail(interp, why, {"LOAD", "VERSION"});
        return false;
    }
    // The companion calls through the recording table (vellumkit/Batch.h).
    table.store(&recordingTable(t), std::memory_order_release);
    return true;
}

// Kit - errors
// ----------------------------------------------------------------------------

namespace {

void setCode(Tcl_Interp* interp, std::initializer_list<const char*> code) {
    // The list becomes {VELLUMKIT c1 c2 ...}, one element for each word given. It starts without a
    // reference, and the interpreter takes it over as its error code.
    Tcl_Obj* list = Tcl_NewListObj(0, nullptr);
    Tcl_ListObjAppendElement(nullptr, list, Tcl_NewStringObj("VELLUMKIT", -1));
    for (const char* c : code) Tcl_ListObjAppendElement(nullptr, list, Tcl_NewStringObj(c, -1));
    Tcl_SetObjErrorCode(interp, list);
}

}  // namespace

int fail(Tcl_Interp* interp, Tcl_Obj* msg, std::initializer_list<const char*> code) {
    Tcl_SetObjResult(interp, msg);
    setCode(interp, code);
    return TCL_ERROR;
}

int fail(Tcl_Interp* interp, const char* msg, std::initializer_list<const char*> code) {
    return fail(interp, Tcl_NewStringObj(msg, -1), code);
}

int recode(Tcl_Interp* interp, std::initializer_list<const char*> code) {
    // Only the error code changes; the message has to be in the interpreter's result already.
    setCode(interp, code);
    return TCL_ERROR;
}

int evalWords(Tcl_Interp* interp, std::initializer_list<Tcl_Obj*> words) {
    // Evaluating a list keeps each word as one argument, even with spaces or brackets in it. The
    // list also holds a reference to each word, so newly made words can be passed in directly and
    // are freed with it.
    Tcl_Obj* list = Tcl_NewListObj(0, nullptr);
    for (Tcl_Obj* w : words) Tcl_ListObjAppendElement(nullptr, list, w);
    // The reference keeps the list and its words alive while the command runs.
    Tcl_IncrRefCount(list);
    int code = Tcl_EvalObjEx(interp, list, TCL_EVAL_GLOBAL);
    Tcl_DecrRefCount(list);
    return code;
}

bool boxWithin(int& x1, int& y1, int& x2, int& y2, int w, int h) {
    // For a picture 10 pixels wide, x from -5 to 20 becomes 0 to 9. A box wholly to the right, 12
    // to 20, becomes 12 to 9 and fails the test below. The arguments are changed even when the
    // answer is false.
    x1 = std::max(0, x1), y1 = std::max(0, y1), x2 = std::min(w - 1, x2), y2 = std::min(h - 1, y2);
    return x1 <= x2 && y1 <= y2;
}

int attachRows(Tcl_Interp* interp, Tcl_Obj* agg, std::uint8_t* pixels, int w, int h) {
    int code = evalWords(interp, {Tcl_NewStringObj("::Agg::Agg_attach", -1), agg,
                                  frame::newPointerObj(pixels, frame::bufferType()), Tcl_NewIntObj(w), Tcl_NewIntObj(h),
                                  Tcl_NewIntObj(4 * w)});
    // The result is cleared after a failure too, so the returned code is all that tells the
    // caller, and a message has to come from there.
    Tcl_ResetResult(interp);
    return code;
}

// Kit - the reporter
// ----------------------------------------------------------------------------

namespace {

/// Sets the error code {VELLUMKIT w1 w2 ...} of a heading "w1 w2 ...".
void setHeadingCode(Tcl_Interp* interp, const char* heading) {
    Tcl_Obj* list = Tcl_NewListObj(0, nullptr);
    Tcl_ListObjAppendElement(nullptr, list, Tcl_NewStringObj("VELLUMKIT", -1));
    Tcl_Obj* words = Tcl_NewStringObj(heading, -1);
    Tcl_IncrRefCount(words);
    // The heading is read as a Tcl list, so "POINTER TYPE" adds the two elements POINTER and TYPE.
    // `words` needs a reference of its own, because the append copies its elements and leaves the
    // object to be freed here.
    Tcl_ListObjAppendList(nullptr, list, words);
    Tcl_DecrRefCount(words);
    Tcl_SetObjErrorCode(interp, list);
}

int wrongCount(Tcl_Interp* interp, const char* usage) {
    return fail(interp, Tcl_ObjPrintf("wrong # args: should be \"%s\"", usage), {"WRONGARGS"});
}

int wrongArgs(Tcl_Interp* interp, const frame::Command& cmd, int, Tcl_Obj* const*) {
    // The usage text must contain a colon; what follows the first one is shown to the user. Only
    // the first variant's usage is quoted.
    const char* usage = cmd.variants[0].usage;
    return wrongCount(interp, std::strchr(usage, ':') + 1);
}

int failure(frame::Call& c, const frame::Failure& f, int param) {
    // The parameters before `param` that read a word (all but the interpreter).
    int word = 1;
    for (int j = 0; j < param; ++j)
        if (std::strcmp(c.variant->types[j], "Tcl_Interp *") != 0) ++word;
    // A parameter beyond the words given has no word to quote, and failWith then puts an empty
    // string in the message.
    return failWith(c.interp, f, word < c.objc ? c.objv[word] : nullptr);
}

}  // namespace

int failWith(Tcl_Interp* interp, const frame::Failure& f, Tcl_Obj* word) {
    // The interpreter already holds a message here, so only the code is replaced, and only if the
    // failure has a heading.
    if (f.kind == frame::Failure::Interp) {
        if (f.heading) setHeadingCode(interp, f.heading);
        return TCL_ERROR;
    }
    Tcl_SetObjResult(interp, Tcl_ObjPrintf(f.text, word ? Tcl_GetString(word) : ""));
    setHeadingCode(interp, f.heading);
    return TCL_ERROR;
}

const frame::Reporter reporter{&wrongArgs, &failure};

namespace {

int wrongMethodArgs(Tcl_Interp* interp, const frame::Command& cmd, int, Tcl_Obj* const objv[]) {
    // The command is looked up so that the message shows its current name, also after a rename. If
    // the word does not resolve to a command, it is quoted as it was typed.
    Tcl_Command self = Tcl_GetCommandFromObj(interp, objv[0]);
    const char* name = self ? Tcl_GetCommandName(interp, self) : Tcl_GetString(objv[0]);
    return fail(interp, Tcl_ObjPrintf("wrong # args: should be \"%s %s\"", name, std::strchr(cmd.variants[0].usage, ':') + 1),
                {"WRONGARGS"});
}

}  // namespace

// The two reporters differ only in their word count message; failed conversions go through the
// same function.
const frame::Reporter methodReporter{&wrongMethodArgs, &failure};

// Kit - commands
// ----------------------------------------------------------------------------

namespace {

/// Every companion command starts from an empty result.
int commandProc(ClientData cd, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    // Without this, a command that sets no result would return what an earlier evaluation left
    // behind.
    Tcl_ResetResult(interp);
    return frame::dispatch(interp, *static_cast<const frame::Command*>(cd), objc, objv);
}

/*
 * Runs the subcommand the second word names; without one sets
 *	wrong # args: should be "vellumkit::png subcommand ?arg ...?"
 */
int ensembleProc(ClientData cd, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    // The client data is the first entry of the table, so the whole array can be walked from it.
    const auto* subs = static_cast<const frame::Command*>(cd);
    Tcl_ResetResult(interp);
    if (objc < 2) {
        std::string usage = std::string(subs->tclName()) + " subcommand ?arg ...?";
        return wrongCount(interp, usage.c_str());
    }
    int i;
    // Tcl steps through the table by the size of a Command and reads the `word` field of each
    // entry until it meets a null one. Flags of 0 allow unique abbreviations of a subcommand.
    if (Tcl_GetIndexFromObjStruct(interp, objv[1], &subs->word, sizeof(frame::Command), "subcommand", 0, &i) !=
        TCL_OK)
        return recode(interp, {"SUBCOMMAND"});
    // Dropping the first word puts the subcommand's name where dispatch expects a command's name,
    // so its arguments start at word 1 as for a plain command.
    return frame::dispatch(interp, subs[i], objc - 1, objv + 1);
}

}  // namespace

void createCommand(Tcl_Interp* interp, const frame::Command& cmd) {
    std::string name(cmd.tclName());
    // Tcl keeps the address of `cmd` and gets no delete procedure for it, so the object must
    // outlive the command; a temporary would leave a dangling pointer.
    Tcl_CreateObjCommand(interp, name.c_str(), &commandProc, const_cast<frame::Command*>(&cmd), nullptr);
}

void createEnsemble(Tcl_Interp* interp, const frame::Command* subs) {
    // The ensemble takes its name from the first entry, so the table must have at least one entry
    // before the closing one.
    std::string name(subs->tclName());
    Tcl_CreateObjCommand(interp, name.c_str(), &ensembleProc, const_cast<frame::Command*>(subs), nullptr);
}

// Kit - lookups
// ----------------------------------------------------------------------------

bool names(Tcl_Interp* interp, Tcl_Obj* o, const frame::TypeInfo& t, void** out) {
    bool ran = false;
    // True means only that the type fits: the pointer may still be null or dead, which callers
    // have to check. The reset drops the message of a failed read, so that several types can be
    // tried in turn.
    if (frame::readPointer(interp, o, t, out, &ran) != frame::PointerRead::Ok) {
        Tcl_ResetResult(interp);
        return false;
    }
    return true;
}

namespace {

/// The failures of an argument that names an object of one type.
struct ObjectFailures {
    frame::Failure type, null, gone, foreign;
};
// Each heading becomes the error code's words, so POINTER NULL is reported as {VELLUMKIT POINTER
// NULL}. Texts without a %s simply ignore the word that failWith passes.
constexpr ObjectFailures kDrawingFailures{
    {frame::Failure::Plain, 0, "POINTER TYPE", "expected drawing object but got \"%s\""},
    {frame::Failure::Plain, 0, "POINTER NULL", "expected drawing object but got a null pointer"},
    {frame::Failure::Plain, 0, "POINTER DANGLING", "drawing object \"%s\" is gone or was never handed out"},
    {frame::Failure::Plain, 0, "POINTER THREAD", "drawing object \"%s\" " VELLUM_FOREIGN_WORDS}};
constexpr ObjectFailures kViewFailures{
    {frame::Failure::Plain, 0, "POINTER TYPE", "expected view but got \"%s\""},
    {frame::Failure::Plain, 0, "POINTER NULL", "expected view but got a null pointer"},
    {frame::Failure::Plain, 0, "POINTER DANGLING", "view \"%s\" is gone or was never handed out"},
    {frame::Failure::Plain, 0, "POINTER THREAD", "view \"%s\" " VELLUM_FOREIGN_WORDS}};

/// The live object of type `t` that `o` names, or why there is none.
const frame::Failure* findObject(Tcl_Interp* interp, Tcl_Obj* o, const frame::TypeInfo& t,
                                 const ObjectFailures& f, void*& out) {
    void* p = nullptr;
    // The order matters: the ledger is asked only about a non-null pointer of the right type. An
    // object of another thread gets its own failure before every other state that is not live
    // counts as gone. `out` is set only on success.
    if (!names(interp, o, t, &p)) return &f.type;
    if (!p) return &f.null;
    frame::LedgerState state = frame::ledgerState(p, t);
    if (state == frame::LedgerForeign) return &f.foreign;
    if (state != frame::LedgerLive) return &f.gone;
    out = p;
    return nullptr;
}

}  // namespace

bool drawingArg(Tcl_Interp* interp, Tcl_Obj* o, VellumDrawing*& out) {
    void* p;
    // `p` has a value only when no failure is returned, so it is not read on this path.
    if (const frame::Failure* f = findObject(interp, o, drawingType(), kDrawingFailures, p))
        return failWith(interp, *f, o), false;
    out = static_cast<VellumDrawing*>(p);
    api().useDrawing(out);
    return true;
}

bool viewArg(Tcl_Interp* interp, Tcl_Obj* o, VellumView*& out) {
    void* p;
    if (const frame::Failure* f = findObject(interp, o, viewType(), kViewFailures, p))
        return failWith(interp, *f, o), false;
    out = static_cast<VellumView*>(p);
    api().useView(out);
    return true;
}

bool colorArg(Tcl_Interp* interp, Tcl_Obj* o, VellumColor& out) {
    Tcl_Obj* copy = Tcl_DuplicateObj(o);
    Tcl_IncrRefCount(copy);
    const char* why = nullptr;
    int read = api().readColor(interp, copy, &out, &why);
    Tcl_DecrRefCount(copy);
    if (read == VELLUM_COLOR_OK) return true;
    // The reader reports failure in two ways: either its message is already in the interpreter and
    // needs only the code, or `why` gives the reason for a message built here.
    if (read == VELLUM_COLOR_INTERP) recode(interp, {"COLOR"});
    else fail(interp, Tcl_ObjPrintf("bad colour \"%s\": %s", Tcl_GetString(o), why), {"COLOR"});
    return false;
}

bool finiteArg(Tcl_Interp* interp, Tcl_Obj* o, double& out) {
    // The null interpreter keeps Tcl from writing its own message. Tcl reads "Inf" as a double, so
    // the finite test is needed as well, and `out` may then hold infinity although the answer is
    // false.
    if (Tcl_GetDoubleFromObj(nullptr, o, &out) != TCL_OK || !std::isfinite(out)) {
        fail(interp, Tcl_ObjPrintf("expected finite number but got \"%s\"", Tcl_GetString(o)), {"VALUE"});
        return false;
    }
    return true;
}

bool intArg(Tcl_Interp* interp, Tcl_Obj* o, Tcl_WideInt lo, Tcl_WideInt hi, Tcl_WideInt& out) {
    Tcl_WideInt v;
    // The bounds are compared only after the conversion succeeded, since `v` has no value before.
    // `out` is left alone on failure.
    if (Tcl_GetWideIntFromObj(nullptr, o, &v) != TCL_OK || v < lo || v > hi) {
        fail(interp,
             Tcl_ObjPrintf("expected integer from %lld to %lld but got \"%s\"", (long long)lo, (long long)hi,
                           Tcl_GetString(o)),
             {"VALUE"});
        return false;
    }
    out = v;
    return true;
}

bool intsArg(Tcl_Interp* interp, Tcl_Obj* o, int n, Tcl_WideInt lo, Tcl_WideInt hi, const char* what,
             Tcl_WideInt* out) {
    int len;
    Tcl_Obj** e;
    if (Tcl_ListObjGetElements(nullptr, o, &len, &e) != TCL_OK || len != n) {
        fail(interp, Tcl_ObjPrintf("expected %s as a list of %d integers but got \"%s\"", what, n, Tcl_GetString(o)),
             {"VALUE"});
        return false;
    }
    // The first bad element ends the loop with intArg's message about that element; the entries of
    // `out` before it are already filled.
    for (int i = 0; i < n; ++i)
        if (!intArg(interp, e[i], lo, hi, out[i])) return false;
    return true;
}

bool choiceArg(Tcl_Interp* interp, Tcl_Obj* o, const char* const* table, const char* what, int& out) {
    // The word must match in full here, unlike subcommands and option names, which may be
    // abbreviated.
    if (Tcl_GetIndexFromObj(interp, o, table, what, TCL_EXACT, &out) == TCL_OK) return true;
    recode(interp, {"VALUE"});
    return false;
}

namespace {

/// The rows of a view, once they are checked to lie in live memory.
bool checkedRows(Tcl_Interp* interp, const vellum::AggPixmap& v, Rows& out) {
    std::uint64_t bytes = frame::rowSpanBytes(v.width, v.height, v.stride);
    frame::CheckedSpan span;
    // Rows that span no bytes need no memory, so an empty picture passes even with a null buffer.
    // Otherwise the whole span from `buffer` has to lie in one checked block.
    if (bytes && (!v.buffer || !span.check(v.buffer, bytes, frame::bufferType()))) {
        fail(interp, "the pixels lie outside live memory", {"POINTER", "RANGE"});
        return false;
    }
    // `span` ends with this function and Rows holds only a plain pointer. The check covers this
    // moment, so the rows should be read before anything can free the memory.
    out = {v.firstRow, v.width, v.height, v.stride};
    return true;
}

}  // namespace

bool sourceRows(Tcl_Interp* interp, Tcl_Obj* source, Tcl_Obj* geometry, Rows& out) {
    void* p = nullptr;
    if (geometry) {
        // With a geometry the source can only be a buffer; a null one gets the same message as a
        // wrong type.
        if (!names(interp, source, frame::bufferType(), &p) || !p) {
            fail(interp, Tcl_ObjPrintf("expected buffer but got \"%s\"", Tcl_GetString(source)), {"POINTER", "TYPE"});
            return false;
        }
        Tcl_WideInt g[3];
        // The bounds are those of a 32-bit int, so the casts below lose nothing. {10 5 40} means
        // 10 pixels by 5 rows, 40 bytes apart.
        if (!intsArg(interp, geometry, 3, -2147483647 - 1, 2147483647, "geometry", g)) return false;
        // Only the stride may be negative. A negative width or height would turn into a huge
        // unsigned number in the cast.
        if (g[0] < 0 || g[1] < 0) return fail(interp, "width and height must not be negative", {"VALUE"}), false;
        return checkedRows(
            interp, vellum::AggPixmap(static_cast<std::uint8_t*>(p), unsigned(g[0]), unsigned(g[1]), int(g[2])), out);
    }
    // This only finds out which type is meant; drawingArg then checks that the object is live and
    // sets the error if not. A null pointer of either type falls through to the last message.
    if (names(interp, source, drawingType(), &p) && p) {
        VellumDrawing* d;
        if (!drawingArg(interp, source, d)) return false;
        VellumRows t;
        if (!api().target(d, &t)) return fail(interp, "the drawing object has no target", {"TARGET"}), false;
        return checkedRows(interp, vellum::AggPixmap(t.buffer, t.width, t.height, t.stride), out);
    }
    if (names(interp, source, viewType(), &p) && p) {
        VellumView* v;
        if (!viewArg(interp, source, v)) return false;
        VellumRows r;
        if (!api().viewRows(v, &r)) return fail(interp, "the view has no pixels", {"TARGET"}), false;
        vellum::AggPixmap rows;
        // A view reports its first row apart from its buffer. The fields are copied one by one
        // because the constructor used above has no argument for it.
        rows.buffer = r.buffer;
        rows.firstRow = r.firstRow;
        rows.width = r.width;
        rows.height = r.height;
        rows.stride = r.stride;
        return checkedRows(interp, rows, out);
    }
    fail(interp, Tcl_ObjPrintf("expected drawing object or view but got \"%s\"", Tcl_GetString(source)),
         {"POINTER", "TYPE"});
    return false;
}

}  // namespace kit

namespace kit {

bool optionArgs(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[], const char* const* table, Tcl_Obj** values) {
    int n = 0;
    while (table[n]) values[n++] = nullptr;
    for (int i = 0; i < objc; i += 2) {
        int k;
        // The name is checked before its value, so an unknown option at the end is reported as
        // unknown and not as lacking a value.
        if (Tcl_GetIndexFromObj(interp, objv[i], table, "option", 0, &k) != TCL_OK) {
            recode(interp, {"OPTION"});
            return false;
        }
        // With three words the pass at i = 2 finds no word 3, so the last option has no value.
        if (i + 1 >= objc) {
            fail(interp, Tcl_ObjPrintf("value for \"%s\" missing", Tcl_GetString(objv[i])), {"OPTION"});
            return false;
        }
        // An option given twice keeps its last value. The slots borrow the caller's objects
        // without taking a reference, so they are valid only as long as objv is.
        values[k] = objv[i + 1];
    }
    return true;
}

}  // namespace kit

const frame::Failure* frame::Caster<kit::Drawing>::load(Call& c, Tcl_Obj* o, kit::Drawing& v) {
    void* p;
    // The failure is returned and not set in the interpreter, because the frame reports it through
    // the command's reporter. This is where it differs from drawingArg, which makes the same
    // lookup.
    if (const Failure* f = kit::findObject(c.interp, o, kit::drawingType(), kit::kDrawingFailures, p)) return f;
    v.object = static_cast<VellumDrawing*>(p);
    kit::api().useDrawing(v.object);
    return nullptr;
}
