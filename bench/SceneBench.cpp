// The scene benchmark: the same drawing through the Tcl commands of
// libVellum (loaded into an embedded interpreter) and through the engine
// called directly. Prints both times and their ratio.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <tcl.h>

#include "engine/AggKit.h"

namespace {

constexpr int kWidth = 800, kHeight = 600;
constexpr int kLines = 20000, kShapes = 10000;

/// The scene's numbers: four per line, then four per shape, from a fixed
/// linear congruential sequence, so both runs draw the same.
std::vector<double> sceneNumbers() {
    std::vector<double> v;
    std::uint32_t s = 12345;
    auto next = [&s](double range) {
        s = s * 1664525u + 1013904223u;
        return (s >> 8) * (range / 16777216.0);
    };
    for (int i = 0; i < kLines; ++i) v.insert(v.end(), {next(kWidth), next(kHeight), next(kWidth), next(kHeight)});
    for (int i = 0; i < kShapes; ++i) v.insert(v.end(), {next(kWidth), next(kHeight), 2 + next(30), 2 + next(30)});
    return v;
}

double seconds(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

/// Lines stroked 1.5 wide; shapes alternate rectangles and ellipses, filled
/// and stroked.
double runEngine(const std::vector<double>& n, std::vector<std::uint8_t>& pixels) {
    vellum::AggKit kit;
    kit.attach(pixels.data(), kWidth, kHeight, kWidth * 4);
    auto t0 = std::chrono::steady_clock::now();
    kit.setLineWidth(1.5);
    const double* p = n.data();
    for (int i = 0; i < kLines; ++i, p += 4) kit.line(p[0], p[1], p[2], p[3]);
    for (int i = 0; i < kShapes; ++i, p += 4) {
        if (i % 2) kit.ellipse(p[0], p[1], p[2], p[3]);
        else kit.rectangle(p[0], p[1], p[0] + p[2], p[1] + p[3]);
    }
    return seconds(t0);
}

const char* kScript = R"tcl(
proc scene {a lines shapes} {
    Agg::Agg_linewidth_set $a 1.5
    foreach {x1 y1 x2 y2} $lines { Agg::Agg_line $a $x1 $y1 $x2 $y2 }
    set i 0
    foreach {x y w h} $shapes {
        if {[incr i] % 2} {
            Agg::Agg_rectangle $a $x $y [expr {$x + $w}] [expr {$y + $h}]
        } else {
            Agg::Agg_ellipse $a $x $y $w $h
        }
    }
}
)tcl";

/// The same scene through the flat commands, into a block of the utility
/// library; the time covers the drawing commands only.
double runTcl(const std::vector<double>& n, bool& ok) {
    Tcl_Interp* interp = Tcl_CreateInterp();
    ok = false;
    std::string setup = std::string("load ") + VELLUM_LIBRARY + " Vellum; load " + PHOTOLINK_LIBRARY +
                        " Photolink; set b [lumo::malloc_buffer " + std::to_string(kWidth * kHeight * 4) +
                        "]; set a [Agg::new_Agg]; Agg::Agg_attach $a $b " + std::to_string(kWidth) + " " +
                        std::to_string(kHeight) + " " + std::to_string(kWidth * 4);
    if (Tcl_Eval(interp, setup.c_str()) != TCL_OK || Tcl_Eval(interp, kScript) != TCL_OK) {
        std::fprintf(stderr, "%s\n", Tcl_GetStringResult(interp));
        Tcl_DeleteInterp(interp);
        return 0.0;
    }
    Tcl_Obj* lines = Tcl_NewListObj(0, nullptr);
    Tcl_Obj* shapes = Tcl_NewListObj(0, nullptr);
    for (std::size_t i = 0; i < n.size(); ++i)
        Tcl_ListObjAppendElement(interp, i < 4u * kLines ? lines : shapes, Tcl_NewDoubleObj(n[i]));
    Tcl_SetVar2Ex(interp, "lines", nullptr, lines, 0);
    Tcl_SetVar2Ex(interp, "shapes", nullptr, shapes, 0);
    auto t0 = std::chrono::steady_clock::now();
    int code = Tcl_Eval(interp, "scene $a $lines $shapes");
    double t = seconds(t0);
    if (code != TCL_OK) std::fprintf(stderr, "%s\n", Tcl_GetStringResult(interp));
    ok = code == TCL_OK;
    Tcl_DeleteInterp(interp);
    return t;
}

}  // namespace

int main(int, char** argv) {
    Tcl_FindExecutable(argv[0]);
    std::vector<double> n = sceneNumbers();
    std::vector<std::uint8_t> pixels(std::size_t(kWidth) * kHeight * 4);
    // Each side runs three times, alternating; the best time counts.
    double engine = 1e300, tcl = 1e300;
    for (int round = 0; round < 3; ++round) {
        engine = std::min(engine, runEngine(n, pixels));
        bool ok;
        tcl = std::min(tcl, runTcl(n, ok));
        if (!ok) return 1;
    }
    std::printf("scene: %d stroked lines, %d filled shapes, %dx%d\n", kLines, kShapes, kWidth, kHeight);
    std::printf("engine: %.3f s\ntcl:    %.3f s\nratio:  %.3f (tcl / engine)\n", engine, tcl, tcl / engine);
    return 0;
}
