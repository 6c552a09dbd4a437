// Coverage-guided fuzzing - the embedded interpreter
#include "Interp.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

#include <unistd.h>

#ifndef VELLUM_FUZZ_BUILD_DIR
#error "VELLUM_FUZZ_BUILD_DIR names the build whose libraries are fuzzed"
#endif

namespace fuzzing {

namespace {

/// Commands one input's scripts may run (update scripts, values the
/// libraries evaluate): enough for any honest use, a bound for loops.
constexpr int kCommandLimit = 20000;

// A null interp leaves the detail after the colon empty, as for the mkdtemp failure. The abort
// skips the atexit handlers, so a scratch folder already made stays behind.
void die(Tcl_Interp* interp, const char* what) {
    std::fprintf(stderr, "fuzz harness: %s: %s\n", what, interp ? Tcl_GetStringResult(interp) : "");
    std::abort();
}

// Built on the first call and kept until the process ends; every failed step goes to die, so
// callers get a usable interpreter without checking.
Tcl_Interp* master() {
    static Tcl_Interp* interp = [] {
        Tcl_FindExecutable(nullptr);
        Tcl_Interp* i = Tcl_CreateInterp();
        if (Tcl_Init(i) != TCL_OK) die(i, "Tcl_Init");
        // The build folder goes to the front of auto_path, so its packages are searched before
        // installed ones.
        std::string script = "set auto_path [linsert $auto_path 0 {" VELLUM_FUZZ_BUILD_DIR "}]\n"
                             "package require vellum 0.0\npackage require photolink 0.0\n"
                             "package require vellumkit 0.0\n";
        if (Tcl_Eval(i, script.c_str()) != TCL_OK) die(i, "loading the packages");
        return i;
    }();
    return interp;
}

}  // namespace

const std::vector<std::string>& commandNames() {
    static const std::vector<std::string> names = [] {
        Tcl_Interp* i = master();
        // Sorted, because info commands lists names in hash table order.
        if (Tcl_Eval(i, "lsort [concat [info commands ::Agg::*] [info commands ::lumo::*] "
                        "[info commands ::vellumkit::*]]") != TCL_OK)
            die(i, "listing commands");
        std::vector<std::string> out;
        int n = 0;
        Tcl_Obj** items;
        Tcl_ListObjGetElements(nullptr, Tcl_GetObjResult(i), &n, &items);
        // The strings belong to the interpreter's result, which the next evaluation replaces, so
        // they are copied here.
        for (int k = 0; k < n; ++k) out.emplace_back(Tcl_GetString(items[k]));
        return out;
    }();
    return names;
}

const std::vector<std::string>& methodNames() {
    static const std::vector<std::string> names = [] {
        std::set<std::string> words;
        for (const std::string& c : commandNames()) {
            for (const char* prefix : {"::Agg::Agg_", "::Agg::Pixmap_"}) {
                if (c.compare(0, std::strlen(prefix), prefix) != 0) continue;
                std::string m = c.substr(std::strlen(prefix));
                // A getter and a setter become one option: "::Agg::Agg_width_get" is cut to
                // "width_get", then to "-width", and the set drops the second "-width" that
                // "width_set" gives.
                for (const char* suffix : {"_get", "_set"})
                    if (m.size() > 4 && m.compare(m.size() - 4, 4, suffix) == 0) m = "-" + m.substr(0, m.size() - 4);
                words.insert(m);
            }
        }
        words.insert({"cget", "configure", "-acquire", "-disown", "-delete", "-this"});
        return std::vector<std::string>(words.begin(), words.end());
    }();
    return names;
}

const std::string& scratchDir() {
    static const std::string dir = [] {
        // mkdtemp writes the final name over the X's, so this must be a writable array, not a
        // pointer to a literal.
        char buf[] = "/tmp/vellum-fuzz-XXXXXX";
        if (!mkdtemp(buf)) die(nullptr, "mkdtemp");
        std::string d = buf;
        // The folder goes when the process ends normally.
        static std::string removeAtExit;
        // atexit takes a plain function, so the lambda can't capture the command and reads it from
        // a static. That string is constructed before the handler is registered, hence destroyed
        // only after it has run.
        removeAtExit = "rm -rf '" + d + "'";
        std::atexit([] {
            int status = std::system(removeAtExit.c_str());
            (void)status;
        });
        return d;
    }();
    return dir;
}

Session::Session() {
    Tcl_Interp* m = master();
    // The 1 asks for a safe interpreter. The name is fixed, so a second Session alive at the same
    // time ends in die.
    child_ = Tcl_CreateSlave(m, "fuzzed", 1);
    if (!child_) die(m, "creating the child interpreter");
    // An empty file name makes load pick a library already in the process, which is why master()
    // must have loaded the packages first.
    if (Tcl_Eval(m, "load {} Vellum fuzzed; load {} Photolink fuzzed; load {} Vellumkit fuzzed\n"
                    "fuzzed eval {vellumkit::offlineColors 1}") != TCL_OK)
        die(m, "loading into the child interpreter");
    // The order matters: tidy deletes whatever keep has not recorded, and also sets the first
    // command limit.
    keep();
    tidy();
}

void Session::keep() {
    // fuzzKept is set before info globals runs, so it is itself on the list and survives tidy.
    if (Tcl_Eval(child_, "set ::fuzzKept {}; set ::fuzzKept {}\n"
                     "foreach n [concat [info globals] [info commands ::*] [info commands ::vellumkit::*]] {"
                     " dict set ::fuzzKept $n {} }")
        != TCL_OK)
        die(child_, "noting what the child interpreter holds");
}

Session::~Session() {
    tidy();
    Tcl_Interp* m = master();
    Tcl_Eval(m, "interp limit fuzzed commands -value {}");
    Tcl_DeleteInterp(child_);
    Tcl_ResetResult(m);
}

void Session::tidy() {
    // Views first, then drawing objects, then blocks: what a command handed
    // out and the script did not give back. Refusals (already gone) are fine.
    Tcl_Interp* m = master();
    // The limit comes off first, or an input that used up its commands would stop its own cleanup.
    Tcl_Eval(m, "interp limit fuzzed commands -value {}");
    Tcl_Eval(child_,
             "apply {{kept} {\n"
             "  foreach c [concat [info commands ::*] [info commands ::vellumkit::*]] {\n"
             "    if {![dict exists $kept $c]} {catch {rename $c {}}}\n"
             "  }\n"
             "  foreach g [vellumkit::gradient names] {catch {vellumkit::gradient destroy $g}}\n"
             "  foreach v [info globals] {if {![dict exists $kept $v]} {catch {unset ::$v}}}\n"
             "  vellumkit::offlineColors 1\n"
             "}} $::fuzzKept");
    Tcl_ResetResult(child_);
    for (const char* type : {"_p_AggPixmap", "_p_Vellum", "_p_unsigned_char"}) {
        // type[3] is the first letter after "_p_": A, V or u.
        const char* command = type[3] == 'A' ? "Agg::delete_Pixmap" : type[3] == 'V' ? "Agg::delete_Agg" : "lumo::free_buffer";
        for (const std::string& p : pointers_) {
            if (p.size() < std::strlen(type) || p.compare(p.size() - std::strlen(type), std::string::npos, type) != 0)
                continue;
            run({command, p.c_str()});
        }
    }
    pointers_.clear();
    char script[200];
    // The limit is an absolute count, so the allowance is added to the commands already run: at
    // 5000, the next input may go up to 25000.
    std::snprintf(script, sizeof script,
                  "interp limit fuzzed commands -value [expr {[fuzzed eval info cmdcount] + %d}]", kCommandLimit);
    if (Tcl_Eval(m, script) != TCL_OK) die(m, "limiting the child interpreter");
    Tcl_ResetResult(m);
}

int Session::run(const std::vector<Tcl_Obj*>& words) {
    // New objects start with no references; holding one across the evaluation keeps the words
    // alive, and dropping it frees those nobody else holds.
    for (Tcl_Obj* w : words) Tcl_IncrRefCount(w);
    int code = Tcl_EvalObjv(child_, int(words.size()), const_cast<Tcl_Obj**>(words.data()), TCL_EVAL_GLOBAL);
    // Error messages are scanned as well as results, and before the reset below discards the
    // string.
    collect(Tcl_GetStringResult(child_));
    for (Tcl_Obj* w : words) Tcl_DecrRefCount(w);
    Tcl_ResetResult(child_);
    return code;
}

int Session::run(std::initializer_list<const char*> words) {
    std::vector<Tcl_Obj*> objs;
    for (const char* w : words) objs.push_back(Tcl_NewStringObj(w, -1));
    return run(objs);
}

void Session::collect(const char* r) {
    // Pointer strings: "_" + 16 hex digits + "_p_" + type name.
    for (const char* p = std::strchr(r, '_'); p; p = std::strchr(p + 1, '_')) {
        std::size_t hex = std::strspn(p + 1, "0123456789abcdef");
        // Exactly 16 digits are needed; p + 17 is then just past them, at worst on the terminating
        // zero, where strncmp stops.
        if (hex != 16 || std::strncmp(p + 17, "_p_", 3) != 0) continue;
        std::size_t name = std::strspn(p + 20, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_");
        std::string s(p, 20 + name);
        if (std::find(pointers_.begin(), pointers_.end(), s) == pointers_.end()) pointers_.push_back(s);
        // Moves to the last underscore of "_p_", so the search resumes in the type name.
        p += 19;
    }
}

}  // namespace fuzzing

/// Before fuzzing starts: the libraries are loaded now, so that libFuzzer
/// sees their coverage counters from the first input on.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Called for their side effects: each fills its static, and a library that fails to load stops
    // the process here, not in the first input.
    fuzzing::commandNames();
    fuzzing::methodNames();
    fuzzing::scratchDir();
    return 0;
}
