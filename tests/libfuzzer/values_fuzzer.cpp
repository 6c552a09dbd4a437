// Coverage-guided fuzzing - colour, number, list and matrix parsing
//
// Each input is one or more texts separated by NUL bytes, given as fresh
// values (no internal representation yet) to the commands that convert
// colours, numbers, integers, booleans, enumerations, lists of numbers,
// rectangles and matrices, font descriptions, SVG path data, gradient stops
// and the canvas options of surfaces. The first byte picks the command form.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Interp.h"

namespace {

/// A form: the words, where "@" is the next text of the input and "$a" a
/// drawing object with a 32 x 32 target.
const char* const kForms[][8] = {
    {"Agg::Agg_fillcolor_set", "$a", "@"},
    {"Agg::Agg_linecolor_set", "$a", "@"},
    {"Agg::Agg_imageblendcolor_set", "$a", "@"},
    {"Agg::Agg_clear", "$a", "@"},
    {"vellumkit::color", "@"},
    {"Agg::Agg_fillLinearGradient", "$a", "0", "0", "@", "@", "@", "@"},
    {"Agg::Agg_fillRadialGradient", "$a", "16", "16", "@", "@", "@"},
    {"Agg::Agg_transformations_set", "$a", "@"},
    {"Agg::Agg_clipbox_set", "$a", "@"},
    {"Agg::Agg_linewidth_set", "$a", "@"},
    {"Agg::Agg_masteralpha_set", "$a", "@"},
    {"Agg::Agg_antialiasgamma_set", "$a", "@"},
    {"Agg::Agg_linecap_set", "$a", "@"},
    {"Agg::Agg_fillevenodd_set", "$a", "@"},
    {"Agg::Agg_blendmode_set", "$a", "@"},
    {"Agg::Agg_textalignx_set", "$a", "@"},
    {"Agg::Agg_polygon", "$a", "@"},
    {"Agg::Agg_polyline", "$a", "@"},
    {"Agg::Agg_line", "$a", "@", "@", "@", "@"},
    {"Agg::Agg_rectangle", "$a", "@", "@", "@", "@"},
    {"Agg::Agg_star", "$a", "@", "@", "@", "@", "@", "@"},
    {"Agg::Agg_rotate", "$a", "@"},
    {"Agg::Agg_viewport", "$a", "@", "@", "@", "@", "@", "@"},
    {"Agg::Agg_worldToScreen", "$a", "@", "@"},
    {"Agg::Agg_inBox", "$a", "@", "@"},
    {"Agg::Agg_subImage", "$a", "@", "@", "@", "@"},
    {"vellumkit::configure", "$a", "-dash", "@"},
    {"vellumkit::configure", "$a", "@", "@"},
    {"lumo::malloc_buffer", "@"},
    {"Agg::Agg_font", "$a", "@", "@"},
    {"Agg::Agg_text", "$a", "@", "@", "@"},
    {"Agg::Pixmap_subImage", "$v", "@", "@", "@", "@"},
    {"vellumkit::font", "actual", "@"},
    {"vellumkit::font", "metrics", "@"},
    {"vellumkit::path", "bbox", "@", "-width", "@"},
    {"vellumkit::path", "contains", "@", "@", "@", "-fillrule", "@"},
    {"vellumkit::path", "contains", "@", "@", "@", "-stroke", "@"},
    {"vellumkit::path", "length", "@"},
    {"vellumkit::gradient", "create", "g", "-stops", "@", "-type", "@"},
    {"vellumkit::gradient", "create", "g", "-from", "@", "-to", "@"},
    {"vellumkit::surface", "create", "s2", "-width", "@", "-height", "@"},
    {"s", "rectangle", "@", "@", "@", "@", "-fill", "@"},
    {"s", "line", "@", "-dash", "@"},
    {"s", "line", "@", "-arrowshape", "@"},
    {"s", "text", "4", "20", "@", "-font", "@"},
    {"s", "measure", "@", "-font", "@"},
    {"s", "transform", "@", "@", "@", "@", "@", "@"},
    {"s", "path", "@"},
    {"s", "arc", "0", "0", "30", "30", "-extent", "@"},
    {"s", "oval", "0", "0", "30", "30", "-width", "@"},
    {"s", "@", "@", "@"},
};

/// Inputs that share an interpreter before it is made anew.
constexpr unsigned kInputsPerSession = 1000;

fuzzing::Session* shared = nullptr;

/// Gives back the shared interpreter and what it holds, at the end of a
/// session and of the process (before the leak check looks).
void endSession() {
    if (!shared) return;
    Tcl_Eval(shared->interp(), "Agg::delete_Pixmap $v; lumo::free_buffer $b");
    delete shared;
    shared = nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const auto& form = kForms[data[0] % (sizeof kForms / sizeof kForms[0])];
    std::vector<std::string> texts;
    std::string cur;
    for (std::size_t i = 1; i < size; ++i) {
        if (data[i] == 0) {
            texts.push_back(cur);
            cur.clear();
        } else {
            cur += char(data[i]);
        }
    }
    texts.push_back(cur);
    // One interpreter, block, view and surface serve many inputs (making
    // them costs more than most inputs); each input gets a drawing object of
    // its own, and a new surface after an input that used it, so that what
    // an input does to their state cannot reach the next one.
    static unsigned inputs = 0;
    static bool surfaceUsed = true;
    if (inputs++ % kInputsPerSession == 0) {
        if (!shared) std::atexit(endSession);
        endSession();
        shared = new fuzzing::Session;
        Tcl_Eval(shared->interp(), "set b [lumo::malloc_buffer 4096]; set v [Agg::new_Pixmap $b 32 32 128]");
        shared->keep();
        surfaceUsed = true;
    }
    fuzzing::Session& s = *shared;
    Tcl_Interp* i = s.interp();
    if (surfaceUsed) {
        Tcl_Eval(i, "catch {s destroy}; vellumkit::surface create s -width 32 -height 24");
        s.keep();
    }
    surfaceUsed = form[0][0] == 's' && !form[0][1];
    auto var = [i](const char* name) {
        const char* v = Tcl_GetVar(i, name, 0);
        return v ? v : "";
    };
    s.run({"Agg::new_Agg"});
    Tcl_SetVar(i, "a", s.pointers().back().c_str(), 0);
    s.run({"Agg::Agg_attach", var("a"), var("b"), "32", "32", "128"});
    std::size_t next = 0;
    // Each form runs twice: the second time the values carry what the first
    // conversion made of them.
    std::vector<Tcl_Obj*> words;
    for (const char* w : form) {
        if (!w) break;
        Tcl_Obj* o;
        if (w[0] == '@' && !w[1]) {
            const std::string& t = texts[next < texts.size() ? next : texts.size() - 1];
            ++next;
            o = Tcl_NewStringObj(t.data(), int(t.size()));
        } else if (w[0] == '$') {
            o = Tcl_NewStringObj(var(w + 1), -1);
        } else {
            o = Tcl_NewStringObj(w, -1);
        }
        Tcl_IncrRefCount(o);
        words.push_back(o);
    }
    s.run(words);
    s.run(words);
    s.run({"Agg::Agg_ellipse", var("a"), "16", "16", "9", "5"});
    for (Tcl_Obj* o : words) Tcl_DecrRefCount(o);
    s.tidy();
    return 0;
}
