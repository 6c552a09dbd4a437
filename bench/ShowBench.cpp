// show_bench: showing one 1920 x 1080 frame on a window, three ways taken in
// turn round by round: the companion's `vellum` image type (the frame
// converted onto the window, through the display's shared memory where it
// has it), Tk's photo put-block of the same pixels with the photo shown,
// and one plain XPutImage of the same pixels; median times and the ratios.
//
//   show_bench [--rounds N]     (bench/run.sh runs it under a display large enough)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <tcl.h>
#include <tk.h>

namespace {

using Clock = std::chrono::steady_clock;

struct Times {
    std::vector<double> ms;
    double median() const {
        std::vector<double> v = ms;
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    }
};

template <class F>
void timeOnce(Times& t, bool cold, F f) {
    auto t0 = Clock::now();
    f();
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    if (!cold) t.ms.push_back(ms);
}

bool eval(Tcl_Interp* interp, const std::string& script) {
    if (Tcl_EvalEx(interp, script.c_str(), -1, TCL_EVAL_GLOBAL) == TCL_OK) return true;
    std::fprintf(stderr, "show_bench: %s\n", Tcl_GetStringResult(interp));
    return false;
}

constexpr int kW = 1920, kH = 1080;

}  // namespace

int main(int argc, char** argv) {
    int rounds = 15;
    for (int i = 1; i + 1 < argc; i += 2)
        if (!std::strcmp(argv[i], "--rounds")) rounds = std::atoi(argv[i + 1]);
    Tcl_FindExecutable(argv[0]);
    Tcl_Interp* interp = Tcl_CreateInterp();
    if (Tcl_Init(interp) != TCL_OK || Tk_Init(interp) != TCL_OK) {
        std::fprintf(stderr, "tcl/tk: %s\n", Tcl_GetStringResult(interp));
        return 77;
    }
    // Three windows of the frame's size, each showing one way, one under the
    // other on a tall screen so that every pixel of each is on the screen.
    std::string setup = std::string("set auto_path [linsert $auto_path 0 {") + VELLUM_BUILD_DIR +
                        "}]; package require vellum; package require photolink; package require vellumkit\n"
                        "wm withdraw .\n"
                        "image create vellum shown -width 1920 -height 1080\n"
                        "set a [shown agg]\n"
                        "$a clear white\n"
                        "for {set i 0} {$i < 300} {incr i} {\n"
                        "    $a configure -fillcolor [format #%02x%02x%02x,c0 [expr {$i % 256}] 80 [expr {255 - $i % 256}]]\n"
                        "    $a ellipse [expr {($i * 97) % 1920}] [expr {($i * 53) % 1080}] 60 40\n"
                        "}\n"
                        "image create photo shot -width 1920 -height 1080\n"
                        "foreach {w img y} {.k shown 0 .p shot 1100 .x {} 2200} {\n"
                        "    toplevel $w -borderwidth 0 -highlightthickness 0 -width 1920 -height 1080\n"
                        "    wm overrideredirect $w 1\n"
                        "    wm geometry $w 1920x1080+0+$y\n"
                        "    if {$img ne {}} { pack [label $w.l -image $img -borderwidth 0 -highlightthickness 0] }\n"
                        "}\n"
                        "update\n";
    if (!eval(interp, setup)) return 1;
    if (!eval(interp, "winfo screenwidth .")) return 1;
    int screenW = std::atoi(Tcl_GetStringResult(interp));
    eval(interp, "winfo screenheight .");
    int screenH = std::atoi(Tcl_GetStringResult(interp));
    if (screenW < kW || screenH < 2200 + kH)
        std::printf("(the screen is %dx%d: parts of the frame off screen cost nothing)\n", screenW, screenH);

    // Opaque pixels for the other two ways.
    std::vector<unsigned char> pixels(std::size_t(kW) * kH * 4, 0xFF);
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = (unsigned char)(i / 4 % 251);
        pixels[i + 1] = (unsigned char)(i / 4 % 199);
    }
    Tk_PhotoHandle photo = Tk_FindPhoto(interp, "shot");
    Tk_Window main = Tk_MainWindow(interp);
    Tk_Window plainWin = Tk_NameToWindow(interp, ".x", main);
    Display* display = Tk_Display(main);
    Window window = Tk_WindowId(plainWin);
    GC gc = XCreateGC(display, window, 0, nullptr);
    XWindowAttributes attrs;
    XGetWindowAttributes(display, window, &attrs);

    Times kit, put, plain;
    for (int round = 0; round <= rounds; ++round) {
        bool cold = round == 0;
        timeOnce(kit, cold, [&] {
            eval(interp, "shown changed; update idletasks");
            XSync(display, False);
        });
        timeOnce(put, cold, [&] {
            Tk_PhotoImageBlock b{pixels.data(), kW, kH, kW * 4, 4, {2, 1, 0, 3}};
            Tk_PhotoPutBlock(interp, photo, &b, 0, 0, kW, kH, TK_PHOTO_COMPOSITE_SET);
            eval(interp, "update idletasks");
            XSync(display, False);
        });
        timeOnce(plain, cold, [&] {
            eval(interp, "update idletasks");
            XImage* img = XCreateImage(display, attrs.visual, unsigned(attrs.depth), ZPixmap, 0, nullptr, kW, kH, 32, 0);
            img->data = static_cast<char*>(std::malloc(std::size_t(img->bytes_per_line) * kH));
            for (int y = 0; y < kH; ++y)
                std::memcpy(img->data + std::size_t(y) * img->bytes_per_line, pixels.data() + std::size_t(y) * kW * 4,
                            std::size_t(kW) * 4);
            XPutImage(display, window, gc, img, 0, 0, 0, 0, kW, kH);
            XDestroyImage(img);
            XSync(display, False);
        });
    }
    std::printf("showing a %dx%d frame, %d rounds, median ms:\n", kW, kH, rounds);
    std::printf("  vellum image type   %8.2f   %.2fx Tk_PhotoPutBlock, %.2fx XPutImage\n", kit.median(),
                kit.median() / put.median(), kit.median() / plain.median());
    std::printf("  Tk_PhotoPutBlock    %8.2f\n", put.median());
    std::printf("  plain XPutImage     %8.2f\n", plain.median());
    XFreeGC(display, gc);
    Tcl_DeleteInterp(interp);
    return 0;
}
