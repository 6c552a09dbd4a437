// The scene generator. Built with -ffp-contract=off, so that every double
// agrees bit for bit with the Tcl generator's.
#include "bench/Scenes.h"

#include <cstdio>

namespace bench {

namespace {

// Linear congruential generator behind all random scene values. Every draw advances the one state
// s_, so an added, dropped or swapped draw changes all values after it, and the text from
// tclBody() would no longer match the Tcl generator's.
class Lcg {
public:
    explicit Lcg(std::uint32_t seed) : s_(seed) {}
    // Unsigned wrap-around supplies the modulus 2^32. Seed 1 gives 1015568748 first.
    std::uint32_t next() { return s_ = s_ * 1664525u + 1013904223u; }
    // Dividing by 2^32 is exact and stays below 1. The first draw of S1, 1015568748, becomes about
    // 0.23646, so uni(0, 1024) gives about 242.13.
    double uni(double a, double b) { return a + (b - a) * (next() / 4294967296.0); }
    // Takes the top byte, as the low bits of such a generator repeat after short periods.
    std::uint8_t byte() { return std::uint8_t(next() >> 24); }
    Rgba rgb(std::uint8_t alpha) {
        Rgba c;
        // Separate statements fix the order red, green, blue; as arguments of one function call
        // their order would be unspecified. Alpha costs no draw.
        c.r = byte();
        c.g = byte();
        c.b = byte();
        c.a = alpha;
        return c;
    }
    // A random walk of n points, returned as 2n numbers, x before y. Each coordinate moves by at
    // most step and is folded back at the target's edges.
    std::vector<double> walk(int n, double step) {
        std::vector<double> out;
        double x = uni(0, 1024), y = uni(0, 768);
        out.push_back(x);
        out.push_back(y);
        for (int i = 1; i < n; ++i) {
            x = reflect(x + uni(-step, step), 1024);
            y = reflect(y + uni(-step, step), 768);
            out.push_back(x);
            out.push_back(y);
        }
        return out;
    }

private:
    // Mirrors v at 0 and at lim: -3 becomes 3, and 1026 with limit 1024 becomes 1022. One fold is
    // enough only while v overshoots by no more than lim, which the small steps of walk() ensure.
    static double reflect(double v, double lim) {
        if (v < 0) v = -v;
        if (v > lim) v = 2 * lim - v;
        return v;
    }
    std::uint32_t s_;
};

// The list must fit Call::v; the longest passed here has five numbers. Members not set keep their
// defaults.
Call call(Op op, std::initializer_list<double> v = {}) {
    Call c;
    c.op = op;
    int i = 0;
    for (double x : v) c.v[i++] = x;
    return c;
}

Call colour(Op op, Rgba c1) {
    Call c;
    c.op = op;
    c.c1 = c1;
    return c;
}

}  // namespace

// Builds scene n, 1 to 5, with n also as the seed, so the same n gives the same calls each time.
// Another n gives only the white clear.
Scene makeScene(int n) {
    Scene s{"S" + std::to_string(n), {}};
    Lcg g{std::uint32_t(n)};
    auto& out = s.calls;
    out.push_back(colour(Op::Clear, Rgba{255, 255, 255, 255}));
    switch (n) {
    case 1:
        out.push_back(call(Op::LineWidth, {1.5}));
        // Tells tclBody() to put the next setting into the same configure command. The call that
        // follows must therefore be a setting too.
        out.back().more = true;
        out.push_back(call(Op::LineCap, {2}));
        for (int i = 0; i < 20000; ++i) {
            double x1 = g.uni(0, 1024), y1 = g.uni(0, 768), dx = g.uni(-70, 70), dy = g.uni(-70, 70);
            // The coordinates are drawn before the colour although the colour call comes first in
            // the list; swapping them would change the scene.
            out.push_back(colour(Op::LineColor, g.rgb(200)));
            out.push_back(call(Op::Line, {x1, y1, x1 + dx, y1 + dy}));
        }
        break;
    case 2:
        out.push_back(call(Op::LineWidth, {1}));
        for (int i = 0; i < 5000; ++i) {
            double cx = g.uni(0, 1024), cy = g.uni(0, 768), rx = g.uni(5, 40), ry = g.uni(5, 40);
            Rgba f = g.rgb(128), l = g.rgb(255);
            out.push_back(colour(Op::FillColor, f));
            out.back().more = true;
            out.push_back(colour(Op::LineColor, l));
            out.push_back(call(Op::Ellipse, {cx, cy, rx, ry}));
        }
        for (int i = 0; i < 5000; ++i) {
            // Boxes may reach past the target, up to x = 1104, and the radius may exceed half of
            // the shortest sides.
            double x = g.uni(0, 1024), y = g.uni(0, 768), w = g.uni(10, 80), h = g.uni(10, 80), r = g.uni(2, 12);
            Rgba f = g.rgb(128), l = g.rgb(255);
            out.push_back(colour(Op::FillColor, f));
            out.back().more = true;
            out.push_back(colour(Op::LineColor, l));
            out.push_back(call(Op::RoundedRect, {x, y, x + w, y + h, r}));
        }
        break;
    case 3:
        // Alpha 0 switches the outline off, leaving the gradient fills alone.
        out.push_back(colour(Op::LineColor, Rgba{0, 0, 0, 0}));
        for (int i = 0; i < 2000; ++i) {
            double x = g.uni(0, 1024), y = g.uni(0, 768), w = g.uni(10, 150), h = g.uni(10, 150);
            // The gradient runs from corner to corner of the rectangle that follows, from opaque
            // to alpha 96.
            Call c = call(Op::LinearGradient, {x, y, x + w, y + h});
            c.c1 = g.rgb(255);
            c.c2 = g.rgb(96);
            out.push_back(c);
            out.push_back(call(Op::Rectangle, {x, y, x + w, y + h}));
        }
        for (int i = 0; i < 2000; ++i) {
            double cx = g.uni(0, 1024), cy = g.uni(0, 768), r = g.uni(5, 60);
            // The gradient's radius is also that of the circle, so its end colour falls on the
            // rim.
            Call c = call(Op::RadialGradient, {cx, cy, r});
            c.c1 = g.rgb(255);
            c.c2 = g.rgb(64);
            out.push_back(c);
            out.push_back(call(Op::Ellipse, {cx, cy, r, r}));
        }
        break;
    case 4: {
        out.push_back(call(Op::FillEvenOdd, {1}));
        out.back().more = true;
        out.push_back(colour(Op::FillColor, Rgba{0x1E, 0x5A, 0xC8, 0xA0}));
        out.back().more = true;
        out.push_back(colour(Op::LineColor, Rgba{0, 0, 0, 0}));
        Call p;
        p.op = Op::Polygon;
        // 400,000 numbers in one polygon. The walk keeps crossing itself, which is where the
        // even-odd rule matters.
        p.points = g.walk(200000, 4);
        out.push_back(p);
        out.push_back(call(Op::FillEvenOdd, {0}));
        out.back().more = true;
        out.push_back(call(Op::LineWidth, {2}));
        out.back().more = true;
        out.push_back(colour(Op::LineColor, Rgba{0xC8, 0x28, 0x28, 0xC8}));
        Call l;
        l.op = Op::Polyline;
        l.points = g.walk(100000, 6);
        out.push_back(l);
        break;
    }
    case 5: {
        out.push_back(call(Op::TextFlip, {1}));
        Call f = call(Op::Font, {14});
        f.text = "DejaVu Sans";
        out.push_back(f);
        for (int i = 0; i < 2000; ++i) {
            double x = g.uni(0, 900), y = g.uni(14, 768);
            Rgba c = g.rgb(255);
            Call t = call(Op::Text, {x, y});
            // 95 codes from 32 to 126, the printable ASCII characters, including those special to
            // Tcl that quoted() must escape.
            for (int k = 0; k < 20; ++k) t.text += char(32 + g.next() % 95);
            out.push_back(colour(Op::FillColor, c));
            out.push_back(t);
        }
        break;
    }
    }
    return s;
}

namespace {

std::string num(double v) {
    char b[40];
    std::snprintf(b, sizeof b, "%.17g", v);
    return b;
}

// The fill colour of S4 becomes #1E5AC8,A0.
std::string hex(Rgba c) {
    char b[16];
    std::snprintf(b, sizeof b, "#%02X%02X%02X,%02X", c.r, c.g, c.b, c.a);
    return b;
}

std::string nums(const double* v, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += (i ? " " : "") + num(v[i]);
    return s;
}

std::string quoted(const std::string& t) {
    std::string s;
    for (char ch : t) {
        bool plain = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9');
        if (!plain) s += '\\';
        s += ch;
    }
    return s;
}

bool isSetting(Op op) {
    return op == Op::LineWidth || op == Op::LineCap || op == Op::LineColor || op == Op::FillColor ||
           op == Op::FillEvenOdd || op == Op::TextFlip;
}

std::string setting(const Call& c) {
    switch (c.op) {
    case Op::LineWidth: return "-linewidth " + num(c.v[0]);
    case Op::LineCap: return "-linecap " + num(c.v[0]);
    case Op::LineColor: return "-linecolor " + hex(c.c1);
    case Op::FillColor: return "-fillcolor " + hex(c.c1);
    case Op::FillEvenOdd: return "-fillevenodd " + num(c.v[0]);
    case Op::TextFlip: return "-textflip " + num(c.v[0]);
    default: return "";
    }
}

}  // namespace

// Writes the scene as the body of a Tcl proc whose argument a names the drawing object, one
// command per line. The benchmark compares this text with the Tcl generator's, so spacing, option
// order and number format all count.
std::string tclBody(const Scene& s) {
    std::string out;
    const auto& calls = s.calls;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        const Call& c = calls[i];
        if (isSetting(c.op)) {
            // Gathers a run of settings, with i moving past those taken in. S1 gives: $a configure
            // -linewidth 1.5 -linecap 2.
            out += "$a configure " + setting(c);
            while (calls[i].more && i + 1 < calls.size()) out += " " + setting(calls[++i]);
            out += "\n";
            continue;
        }
        switch (c.op) {
        case Op::Clear: out += "$a clear " + hex(c.c1); break;
        case Op::Line: out += "$a line " + nums(c.v, 4); break;
        case Op::Ellipse: out += "$a ellipse " + nums(c.v, 4); break;
        case Op::RoundedRect: out += "$a roundedRect " + nums(c.v, 5); break;
        case Op::Rectangle: out += "$a rectangle " + nums(c.v, 4); break;
        case Op::LinearGradient:
            out += "$a fillLinearGradient " + nums(c.v, 4) + " " + hex(c.c1) + " " + hex(c.c2);
            break;
        case Op::RadialGradient:
            out += "$a fillRadialGradient " + nums(c.v, 3) + " " + hex(c.c1) + " " + hex(c.c2);
            break;
        // Braces make all the coordinates a single list argument.
        case Op::Polygon: out += "$a polygon {" + nums(c.points.data(), int(c.points.size())) + "}"; break;
        case Op::Polyline: out += "$a polyline {" + nums(c.points.data(), int(c.points.size())) + "}"; break;
        // The family name may hold spaces, so it is braced: $a font {DejaVu Sans} 14.
        case Op::Font: out += "$a font {" + c.text + "} " + num(c.v[0]); break;
        case Op::Text: out += "$a text " + nums(c.v, 2) + " " + quoted(c.text); break;
        default: break;
        }
        out += "\n";
    }
    return out;
}

}  // namespace bench
