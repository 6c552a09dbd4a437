// The companion package's shared pieces: its commands on the binding frame
// with their Tcl-style reporter, errors whose code starts with VELLUMKIT,
// and the lookups of the objects, views and blocks the two libraries hand
// out (through the shared ledger).
#pragma once

#include <cmath>
#include <initializer_list>

#include <tcl.h>

#include "binding/Convert.h"
#include "binding/Ledger.h"
#include "vellum/VellumStubs.h"

namespace kit {

// Kit - commands
// ----------------------------------------------------------------------------

/// The companion's wording of its commands' errors:
///     wrong # args: should be "vellumkit::png read file ?-maxpixels count?"
/// with the code {VELLUMKIT WRONGARGS}; a failed conversion of an argument
/// is the failure's text with the argument's word in place of "%s", and the
/// code VELLUMKIT followed by the words of the failure's heading (an
/// interpreter error keeps its message and takes the heading's code).
extern const frame::Reporter reporter;
/// The same for the methods of an object command, whose usage follows the
/// object's command name:
///     wrong # args: should be "chart get x y"
extern const frame::Reporter methodReporter;

/// A command declared on the frame with the companion's reporter; `sub` is
/// its subcommand word ("read" of vellumkit::png), null for none.
template <class... V>
constexpr frame::Command command(const char* sub, V... v) {
    frame::Command c{sub, nullptr, {v...}, int(sizeof...(V)), &reporter};
    return c;
}

/// Creates the Tcl command of `cmd` (named by its usage text).
void createCommand(Tcl_Interp* interp, const frame::Command& cmd);
/// Creates a command of subcommands: `subs` ends with an entry without a
/// word; each entry's usage names the command. An unknown word is
///     bad subcommand "x": must be read or write
void createEnsemble(Tcl_Interp* interp, const frame::Command* subs);

/// Sets `msg` as the result and {VELLUMKIT code...} as the error code.
int fail(Tcl_Interp* interp, Tcl_Obj* msg, std::initializer_list<const char*> code);
int fail(Tcl_Interp* interp, const char* msg, std::initializer_list<const char*> code);
/// Sets the error of a failure: its text with `word` for "%s", and the
/// code {VELLUMKIT heading words...}; an interpreter error keeps its message.
int failWith(Tcl_Interp* interp, const frame::Failure& f, Tcl_Obj* word);
/// Re-codes an error the interpreter already holds as {VELLUMKIT code...}.
int recode(Tcl_Interp* interp, std::initializer_list<const char*> code);

/// Cuts the inclusive box x1..x2, y1..y2 (damage, changes) to w x h
/// pixels; false when nothing of it is left.
bool boxWithin(int& x1, int& y1, int& x2, int& y2, int w, int h);

/// Evaluates the words as one command, at global level.
int evalWords(Tcl_Interp* interp, std::initializer_list<Tcl_Obj*> words);
/// Attaches the drawing object `agg` to w x h pixels at `pixels` (rows of
/// 4 * w bytes, a buffer of the frame's kind) through Agg::Agg_attach; the
/// interpreter's result is left empty.
int attachRows(Tcl_Interp* interp, Tcl_Obj* agg, std::uint8_t* pixels, int w, int h);

/// The drawing library's function table, as checked at load.
const VellumStubs& api();
/// Fetches and checks the table of the loaded package vellum; false with
/// the interpreter's error set when there is none of this version.
bool fetchApi(Tcl_Interp* interp);

// Kit - arguments
// ----------------------------------------------------------------------------

/// A drawing object named by a pointer string or object command, live.
struct Drawing {
    VellumDrawing* object;
};
/// What a command's operation returns: TCL_OK or TCL_ERROR, the result or
/// error set.
struct Code {
    /// The words do not fit the declaration's usage: the command's reporter
    /// gives its word count message (wrong # args: should be "...").
    static constexpr int WrongArgs = -1000;
    Code(int c) : code(c) {}
    int code;
};
/// A word that may be left out (usage letters after "|"): null then.
struct Maybe {
    Tcl_Obj* o = nullptr;
};
/// A finite number; "expected number but got "x"", {VELLUMKIT VALUE}.
struct Number {
    double value = 0;
};
/// The same, or left out.
struct OptNumber {
    bool given = false;
    double value = 0;
};
inline constexpr frame::Failure kNotNumber{frame::Failure::Plain, 0, "VALUE", "expected number but got \"%s\""};

// Kit - lookups: false with the interpreter's error set
// ----------------------------------------------------------------------------

/// A drawing object (pointer string or object command), live.
bool drawingArg(Tcl_Interp* interp, Tcl_Obj* o, VellumDrawing*& out);
/// A view (pointer string or object command), live.
bool viewArg(Tcl_Interp* interp, Tcl_Obj* o, VellumView*& out);
/// Whether `o` names an object of `t` (without an error).
bool names(Tcl_Interp* interp, Tcl_Obj* o, const frame::TypeInfo& t, void** out);
const frame::TypeInfo& drawingType();
const frame::TypeInfo& viewType();

/// A colour as the drawing library reads it, from a private copy (the
/// caller's value keeps its own representation); bad colour "x": reason.
bool colorArg(Tcl_Interp* interp, Tcl_Obj* o, VellumColor& out);
/// A finite double; "expected finite number but got ..." otherwise.
bool finiteArg(Tcl_Interp* interp, Tcl_Obj* o, double& out);
/// An integer in [lo, hi].
bool intArg(Tcl_Interp* interp, Tcl_Obj* o, Tcl_WideInt lo, Tcl_WideInt hi, Tcl_WideInt& out);
/// A list of exactly n integers in [lo, hi] (what names the list for messages).
bool intsArg(Tcl_Interp* interp, Tcl_Obj* o, int n, Tcl_WideInt lo, Tcl_WideInt hi, const char* what,
             Tcl_WideInt* out);
/// One of `table` (null-terminated), "bad what "x": must be a, b or c" otherwise.
bool choiceArg(Tcl_Interp* interp, Tcl_Obj* o, const char* const* table, const char* what, int& out);

/// Pixel rows to read: checked against the ledger now.
struct Rows {
    const std::uint8_t* firstRow = nullptr;
    unsigned width = 0, height = 0;
    int stride = 0;
};
/// The pixels a source names: a drawing object's target, a view, or a
/// buffer with `geometry` {width height stride}; each checked to lie in
/// live memory.
bool sourceRows(Tcl_Interp* interp, Tcl_Obj* source, Tcl_Obj* geometry, Rows& out);

}  // namespace kit

namespace kit {

/// The list of every option of `table` (null-terminated) with value(k).
template <class Value>
Tcl_Obj* optionList(const char* const* table, Value value) {
    Tcl_Obj* all = Tcl_NewListObj(0, nullptr);
    for (int k = 0; table[k]; ++k) {
        Tcl_ListObjAppendElement(nullptr, all, Tcl_NewStringObj(table[k], -1));
        Tcl_ListObjAppendElement(nullptr, all, value(k));
    }
    return all;
}

/// Reads `-option value` pairs from objv[0 .. objc) against `table`
/// (null-terminated); values[i] is set for each option given (null
/// otherwise). Errors: bad option "-x": must be ..., and
/// value for "-x" missing.
bool optionArgs(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[], const char* const* table, Tcl_Obj** values);

}  // namespace kit

// Kit - converters of the companion's argument kinds
// ----------------------------------------------------------------------------

namespace frame {

template <>
struct Caster<kit::Drawing> : CasterBase<kit::Drawing> {
    static constexpr const char* name = "Vellum *";
    static const Failure* load(Call& c, Tcl_Obj* o, kit::Drawing& v);
};

template <>
struct Result<kit::Code> {
    static int set(Call& c, kit::Code r) {
        if (r.code != kit::Code::WrongArgs) return r.code;
        return c.command->reporter->wrongArgs(c.interp, *c.command, c.objc, c.objv);
    }
};

template <>
struct Caster<kit::Maybe> : CasterBase<kit::Maybe> {
    static constexpr const char* name = "Tcl_Obj *";
    static constexpr bool optional = true;
    static const Failure* load(Call&, Tcl_Obj* o, kit::Maybe& v) {
        v.o = o;
        return nullptr;
    }
};

template <>
struct Caster<kit::Number> : CasterBase<kit::Number> {
    static constexpr const char* name = "double";
    static const Failure* load(Call&, Tcl_Obj* o, kit::Number& v) {
        double d;
        if (!readDouble(o, d) || !std::isfinite(d)) return &kit::kNotNumber;
        v.value = d;
        return nullptr;
    }
};

template <>
struct Caster<kit::OptNumber> : CasterBase<kit::OptNumber> {
    static constexpr const char* name = "double";
    static constexpr bool optional = true;
    static const Failure* load(Call& c, Tcl_Obj* o, kit::OptNumber& v) {
        if (!o) return nullptr;
        kit::Number n;
        if (const Failure* f = Caster<kit::Number>::load(c, o, n)) return f;
        v.given = true;
        v.value = n.value;
        return nullptr;
    }
};

}  // namespace frame
