// The scene benchmark: scenes S1-S5 drawn three ways in one run, round by
// round: through the Tcl commands of libVellum (one compiled proc per scene
// holding the literal calls, in an embedded interpreter with Tk), by stock
// AGG called directly, and by cairo's image surface. Prints per scene the
// median, min and max of each, the ratios ours / AGG and ours / cairo, and
// whether our pixels equal stock AGG's byte for byte; and ours with fresh
// values: the scene's words made anew as strings before each round and
// played by one compiled proc, against that proc on reused words (and the
// scene's proc remade from its text each round). Then the opaque clear
// against memset, and the photo bridge against Tk's own put-block.
//
//   scene_bench [--rounds N] [--scenes S1,S2,...] [--programs ours,fresh,computed,agg,cairo] [--strict 1]
// (bench/run.sh runs it under a display.) Exit status 1 when the two
// generators disagree or pixels differ, and with --strict when a program
// fails a scene; 77 without a display.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <tcl.h>
#include <tk.h>

#include "bench/Scenes.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

struct Times {
    double cold = 0;
    std::vector<double> runs;
    bool ok = true;
    double median() const {
        if (runs.empty()) return cold;
        std::vector<double> v = runs;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }
    double min() const { return runs.empty() ? cold : *std::min_element(runs.begin(), runs.end()); }
    double max() const { return runs.empty() ? cold : *std::max_element(runs.begin(), runs.end()); }
};

bool eval(Tcl_Interp* interp, const std::string& script) {
    if (Tcl_EvalEx(interp, script.c_str(), -1, TCL_EVAL_GLOBAL) == TCL_OK) return true;
    std::fprintf(stderr, "tcl: %s\n", Tcl_GetStringResult(interp));
    return false;
}

/// The address in a pointer string of the utility library: _<hex bytes,
/// lowest first>_p_...
std::uint8_t* address(const char* s) {
    std::uintptr_t v = 0;
    for (int i = 0; i < int(sizeof v); ++i) {
        unsigned byte = 0;
        std::sscanf(s + 1 + 2 * i, "%2x", &byte);
        v |= std::uintptr_t(byte) << (8 * i);
    }
    return reinterpret_cast<std::uint8_t*>(v);
}

/// The pixels that differ, and their bounding box.
std::string compare(const std::uint8_t* a, const std::uint8_t* b) {
    long n = 0;
    int x1 = bench::kWidth, y1 = bench::kHeight, x2 = -1, y2 = -1;
    for (int y = 0; y < bench::kHeight; ++y)
        for (int x = 0; x < bench::kWidth; ++x) {
            std::size_t o = std::size_t(y) * bench::kStride + 4 * x;
            if (std::memcmp(a + o, b + o, 4) == 0) continue;
            ++n;
            x1 = std::min(x1, x), y1 = std::min(y1, y), x2 = std::max(x2, x), y2 = std::max(y2, y);
        }
    if (!n) return "identical";
    char t[120];
    std::snprintf(t, sizeof t, "%ld pixels differ in (%d,%d)-(%d,%d)", n, x1, y1, x2, y2);
    return t;
}

double ratio(const Times& a, const Times& b) { return a.ok && b.ok ? a.median() / b.median() : 0.0; }

/// Runs `f` cold once, then `rounds` times, keeping each time.
void timeOnce(Times& t, bool cold, const std::function<bool()>& f) {
    if (!t.ok) return;
    auto t0 = Clock::now();
    t.ok = f();
    double d = ms(t0);
    if (cold) t.cold = d;
    else t.runs.push_back(d);
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 7;
    std::string only, programs = "ours,fresh,computed,agg,cairo";
    bool strict = false;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--rounds")) rounds = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--scenes")) only = argv[i + 1];
        else if (!std::strcmp(argv[i], "--programs")) programs = argv[i + 1];
        else if (!std::strcmp(argv[i], "--strict")) strict = std::atoi(argv[i + 1]) != 0;
    }
    Tcl_FindExecutable(argv[0]);
    Tcl_Interp* interp = Tcl_CreateInterp();
    if (Tcl_Init(interp) != TCL_OK || Tk_Init(interp) != TCL_OK) {
        // Colours need Tk, and Tk a display: without one there is nothing to measure.
        std::fprintf(stderr, "tcl/tk: %s\n", Tcl_GetStringResult(interp));
        return 77;
    }
    if (!eval(interp, std::string("wm withdraw .; set auto_path [linsert $auto_path 0 {") + VELLUM_BUILD_DIR +
                          "}]; package require vellum; package require photolink; source {" + SCENES_TCL + "}"))
        return 1;

    struct Entry {
        bench::Scene scene;
        Times ours, fresh, played, computed, agg, cairo;
        std::vector<std::uint8_t> aggPixels, cairoPixels;
        std::uint8_t* ourPixels = nullptr;
        std::string oursError;
    };
    std::vector<Entry> entries;
    bool agree = true;
    for (int n = 1; n <= 5; ++n) {
        std::string name = "S" + std::to_string(n);
        if (!only.empty() && only.find(name) == std::string::npos) continue;
        Entry e;
        e.scene = bench::makeScene(n);
        if (!eval(interp, "set scene::text [scene::body " + name + "]")) return 1;
        if (bench::tclBody(e.scene) != Tcl_GetStringResult(interp)) {
            std::fprintf(stderr, "%s: the C++ and Tcl generators disagree\n", name.c_str());
            agree = false;
        }
        std::string obj = "obj" + name;
        if (!eval(interp, "set scene::text_" + name + " $scene::text; proc scene::run_" + name +
                              " {a} $scene::text; set buf" + name +
                              " [lumo::malloc_buffer " + std::to_string(bench::kStride * bench::kHeight) +
                              "]; Agg::Agg " + obj + "; " + obj + " attach $buf" + name + " " +
                              std::to_string(bench::kWidth) + " " + std::to_string(bench::kHeight) + " " +
                              std::to_string(bench::kStride) + "; set buf" + name))
            return 1;
        e.ourPixels = address(Tcl_GetStringResult(interp));
        e.aggPixels.resize(std::size_t(bench::kStride) * bench::kHeight);
        e.cairoPixels.resize(e.aggPixels.size());
        entries.push_back(std::move(e));
    }
    if (!agree) return 1;

    // Round 0 is the cold run; the three programs take turns in every round.
    for (int round = 0; round <= rounds; ++round) {
        for (Entry& e : entries) {
            const std::string& name = e.scene.name;
            if (programs.find("ours") == std::string::npos) e.ours.ok = false;
            if (programs.find("agg") == std::string::npos) e.agg.ok = false;
            if (programs.find("cairo") == std::string::npos) e.cairo.ok = false;
            timeOnce(e.ours, round == 0, [&] {
                bool ok = Tcl_EvalEx(interp, ("scene::run_" + name + " obj" + name).c_str(), -1, TCL_EVAL_GLOBAL) ==
                          TCL_OK;
                if (!ok) e.oursError = Tcl_GetStringResult(interp);
                return ok;
            });
            // The proc made again from a new copy of its text each round:
            // mostly Tcl's compiling of that text, as the interpreter's
            // literal table gives the new proc, for every word equal to one
            // of scene::run_SN, the same value (with what it resolved).
            if (programs.find("fresh") != std::string::npos) {
                timeOnce(e.fresh, round == 0, [&] {
                    std::string remake = "catch {rename scene::fresh_" + name + " {}}; proc scene::fresh_" + name +
                                         " {a} [string cat $scene::text_" + name + " { }]; scene::fresh_" + name +
                                         " obj" + name;
                    return Tcl_EvalEx(interp, remake.c_str(), -1, TCL_EVAL_GLOBAL) == TCL_OK;
                });
            } else {
                e.fresh.ok = false;
            }
            // A script that computes its values: the same compiled proc plays
            // the calls' words, reused from round to round, or made anew as
            // strings before each round (that making, the script's own work,
            // is not timed).
            if (programs.find("computed") != std::string::npos) {
                std::string played = "scene::play obj" + name + " $scene::calls_" + name;
                if (round == 0 && !eval(interp, "set scene::calls_" + name + " [scene::words $scene::text_" + name + "]"))
                    e.played.ok = false;
                timeOnce(e.played, round == 0, [&] { return eval(interp, played); });
                if (!eval(interp, "set scene::fresh_" + name + " [scene::words $scene::text_" + name + "]"))
                    e.computed.ok = false;
                timeOnce(e.computed, round == 0, [&] {
                    return eval(interp, "scene::play obj" + name + " $scene::fresh_" + name);
                });
                if (!eval(interp, "unset scene::fresh_" + name)) e.computed.ok = false;
            } else {
                e.played.ok = e.computed.ok = false;
            }
            timeOnce(e.agg, round == 0, [&] { return bench::drawStockAgg(e.scene, e.aggPixels.data()); });
            timeOnce(e.cairo, round == 0, [&] { return bench::drawCairo(e.scene, e.cairoPixels.data()); });
        }
    }

    bool same = true;
    std::printf("1024x768 BGRA, %d timed rounds after one cold run; times in ms: median (min-max)\n", rounds);
    std::printf("%-4s %-24s %-24s %-24s %9s %11s  %s\n", "", "ours (Tcl)", "stock AGG", "cairo", "ours/AGG",
                "ours/cairo", "pixels ours vs AGG");
    for (Entry& e : entries) {
        auto cell = [](const Times& t) {
            char b[64];
            if (!t.ok) return std::string("n/a");
            std::snprintf(b, sizeof b, "%7.2f (%.2f-%.2f)", t.median(), t.min(), t.max());
            return std::string(b);
        };
        std::string pixels = "n/a";
        if (e.ours.ok && e.agg.ok) {
            pixels = compare(e.ourPixels, e.aggPixels.data());
            if (pixels != "identical") same = false;
        }
        auto share = [](const Times& a, const Times& b) {
            char t[32];
            if (!a.ok || !b.ok) return std::string("n/a");
            std::snprintf(t, sizeof t, "%.3f", ratio(a, b));
            return std::string(t);
        };
        std::printf("%-4s %-24s %-24s %-24s %9s %11s  %s\n", e.scene.name.c_str(), cell(e.ours).c_str(),
                    cell(e.agg).c_str(), cell(e.cairo).c_str(), share(e.ours, e.agg).c_str(),
                    share(e.ours, e.cairo).c_str(), pixels.c_str());
        if (!e.ours.ok) std::printf("     ours: %s\n", e.oursError.c_str());
        if (e.fresh.ok && e.ours.ok)
            std::printf("     proc remade each round %s: %.2fx the reused one\n", cell(e.fresh).c_str(),
                        ratio(e.fresh, e.ours));
        if (e.computed.ok && e.played.ok)
            std::printf("     fresh values %s: %.2fx the reused ones %s (words played by one proc)\n",
                        cell(e.computed).c_str(), ratio(e.computed, e.played), cell(e.played).c_str());
        bool asked = programs.find("ours") != std::string::npos;
        if (strict && asked && !e.ours.ok) same = false;
    }

    // Opaque clear against memset of the same bytes; the photo bridge
    // against Tk's put-block of the same pixels.
    if (!entries.empty()) {
        const std::string name = entries.front().scene.name;
        std::uint8_t* px = entries.front().ourPixels;
        std::size_t bytes = std::size_t(bench::kStride) * bench::kHeight;
        Times clear, fill, bridge, put;
        // Compiled procs, as in the scenes: the colour and the arguments are
        // literals converted once.
        std::string clearCall = "scene::clearOnce obj" + name;
        std::string bridgeCall = "scene::bridgeOnce $buf" + name;
        eval(interp, "image create photo benchphoto -width 1024 -height 768; "
                     "proc scene::clearOnce {a} { $a clear #FFFFFF,FF }; "
                     "proc scene::bridgeOnce {b} { lumo::Tk_Pixmap2Photo $b 1024 768 4096 0 0 1024 768 benchphoto }");
        Tk_PhotoHandle photo = Tk_FindPhoto(interp, "benchphoto");
        // Each pair alternates on its own, so that both of a pair find the
        // caches alike.
        for (int round = 0; round <= std::max(rounds, 1) * 4; ++round) {
            timeOnce(clear, round == 0, [&] { return eval(interp, clearCall); });
            timeOnce(fill, round == 0, [&] {
                std::memset(px, 0xFF, bytes);
                return true;
            });
        }
        for (int round = 0; round <= std::max(rounds, 1) * 4; ++round) {
            timeOnce(bridge, round == 0, [&] { return eval(interp, bridgeCall); });
            timeOnce(put, round == 0, [&] {
                Tk_PhotoImageBlock b{px, 1024, 768, 4096, 4, {2, 1, 0, 3}};
                return Tk_PhotoPutBlock(interp, photo, &b, 0, 0, 1024, 768, TK_PHOTO_COMPOSITE_SET) == TCL_OK;
            });
        }
        std::printf("opaque clear %.3f ms, memset %.3f ms: %.2fx\n", clear.median(), fill.median(),
                    ratio(clear, fill));
        std::printf("Tk_Pixmap2Photo %.3f ms, Tk_PhotoPutBlock %.3f ms: %.2fx\n", bridge.median(), put.median(),
                    ratio(bridge, put));
    }
    Tcl_DeleteInterp(interp);
    return same ? 0 : 1;
}
