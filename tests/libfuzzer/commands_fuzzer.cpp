// Coverage-guided fuzzing - the command layer
//
// Each input becomes a bounded sequence of commands of the three packages
// in a new safe interpreter: a drawing object with a 64 x 64 target, a view
// and an object command come first, then up to 48 commands, each a command
// of the libraries (or the object command) and up to 9 words, every word
// picked by the input's bytes from the kinds below. Every object, view and
// block handed out is given back when the input ends.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "Interp.h"

namespace {

constexpr int kMaxCommands = 48;
constexpr int kMaxWords = 9;

const char* const kNumbers[] = {"0", "1", "-1", "2", "3", "0.5", "-0.5", "7.25", "10", "16", "31", "32", "63",
                                "64", "100", "255", "256", "-100", "1000", "1e4", "-1e4", "65536", "1e6", "1e9",
                                "-1e9", "1e300", "-1e300", "4294967295", "2147483647", "-2147483648", "1e-9",
                                "3.14159"};
const char* const kOdd[] = {"NaN", "Inf", "-Inf", "nan", "1e309", "-0", "0x10", "0o17", "0b101", " 1", "1 ",
                            "", "{", "}", "\"", "[", "\\", "1_0", "9223372036854775807", "18446744073709551616",
                            "-9223372036854775809", "\xc3\xa9", "\xff", "\x80", "a\x00b", "1.", ".5", "+5"};
const char* const kColors[] = {"#ff0000", "#00ff0080", "#000", "#fff,00", "red", "Dark Orange",
                               "LightGoldenrodYellow,40", "#a1b2c3", "#12345", "#abcdefabcdef", "#0000ff,ff",
                               "white", "black,80", "#123456789", "nosuch", ","};
const char* const kWords[] = {"", "Sans", "DejaVu Sans", "Serif", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                              "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf:0", "Hello", "HAgy\xc3\xa9",
                              "read", "write", "path", "reset", "active", "-dash", "-dashoffset", "-linecap",
                              "-linejoin", "-fillrule", "-exactcolors", "round", "butt", "square", "miter", "bevel",
                              "evenodd", "nonzero", "-geometry", "-region", "-level", "-maxpixels", "yes", "no",
                              "true", "false", "{}", "incr ::n", "set ::x 1", "$::self updated", "error boom",
                              "return -code break", "vellum", "create", "-width", "-height", "-agg", "-buffer"};

struct Builder {
    fuzzing::Bytes& in;
    fuzzing::Session& s;
    std::vector<std::string> pool;  // names of objects: pointer strings and commands

    std::string number() { return kNumbers[in.next() % (sizeof kNumbers / sizeof kNumbers[0])]; }

    std::string pointer() {
        const auto& seen = s.pointers();
        std::size_t n = pool.size() + seen.size() + 4;
        std::size_t k = in.next() % n;
        if (k < pool.size()) return pool[k];
        k -= pool.size();
        if (k < seen.size()) return seen[k];
        static const char* const forged[] = {"NULL", "_0000000000000000_p_Vellum", "_ffffffffffffffff_p_unsigned_char",
                                             "_0810000000000000_p_AggPixmap"};
        return forged[k - seen.size()];
    }

    std::string pngFile() { return fuzzing::scratchDir() + "/f" + std::to_string(in.next() % 4) + ".png"; }

    std::string list() {
        std::string out;
        int n = in.next() % 12;
        for (int i = 0; i < n; ++i) out += (i ? " " : "") + number();
        return out;
    }

    std::string word() {
        switch (in.next() % 12) {
            case 0: case 1: return pointer();
            case 2: case 3: case 4: return number();
            case 5: return std::to_string(int(std::int8_t(in.next())));
            case 6: return kColors[in.next() % (sizeof kColors / sizeof kColors[0])];
            case 7: return list();
            case 8: return kWords[in.next() % (sizeof kWords / sizeof kWords[0])];
            case 9: return kOdd[in.next() % (sizeof kOdd / sizeof kOdd[0])];
            case 10: {
                const auto& m = fuzzing::methodNames();
                return m[in.next16() % m.size()];
            }
            default: return in.take(in.next() % 16);
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::Bytes in(data, size);
    fuzzing::Session s;
    Tcl_Interp* i = s.interp();
    Tcl_Eval(i, "set ::n 0; set b [lumo::malloc_buffer 16384]; set a [Agg::new_Agg]; Agg::Agg_attach $a $b 64 64 256;"
                "set v [Agg::new_Pixmap $b 64 64 256]; Agg::Agg obj; set ::self obj; obj attach $b 64 64 256");
    Builder build{in, s, {}};
    for (const char* name : {"a", "b", "v"}) {
        const char* p = Tcl_GetVar(i, name, TCL_GLOBAL_ONLY);
        if (p) build.pool.emplace_back(p);
    }
    build.pool.emplace_back("obj");
    s.run({"list", build.pool[0].c_str()});
    const auto& commands = fuzzing::commandNames();
    for (int c = 0; c < kMaxCommands && !in.empty(); ++c) {
        std::vector<Tcl_Obj*> words;
        std::uint16_t pick = in.next16();
        std::string command = pick % (commands.size() + 8) < commands.size() ? commands[pick % (commands.size() + 8)]
                                                                              : std::string("obj");
        words.push_back(Tcl_NewStringObj(command.c_str(), -1));
        bool png = command == "::vellumkit::png";
        int n = in.next() % (kMaxWords + 1);
        for (int w = 0; w < n; ++w) {
            // The file of vellumkit::png read/write is always one of this
            // process's scratch files.
            std::string text = png && w == 1 ? build.pngFile() : build.word();
            words.push_back(Tcl_NewStringObj(text.data(), int(text.size())));
        }
        s.run(words);
    }
    return 0;
}
