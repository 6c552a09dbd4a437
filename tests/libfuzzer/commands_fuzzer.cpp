// Coverage-guided fuzzing - the command layer
//
// Each input becomes a bounded sequence of commands of the three packages
// in a safe interpreter (shared by a run of inputs, tidied after each): a
// drawing object with a 64 x 64 target, a view, an object command, a
// 48 x 32 surface and a gradient come first, then up to 48 commands, each
// a command of the libraries (or the object command) and up to 9 words, every word picked by the input's bytes from the kinds
// below, or a call of the companion's surfaces, gradients, fonts and paths
// with canvas options and their values, good and bad. Every object, view,
// block, surface and gradient made is given back when the input ends.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Interp.h"

namespace {

// Caps only the commands drawn from the input's bytes; the fixed ones that set up the objects, and
// the two run() calls before the loop, are not counted. An input whose bytes run out sooner ends
// sooner.
constexpr int kMaxCommands = 48;
// Words after the command name, 0 to 9 of them. Calls built by Surfaces::line() are not held to
// this bound.
constexpr int kMaxWords = 9;
/// Inputs that share an interpreter before it is made anew.
constexpr unsigned kInputsPerSession = 500;

// Owned here: made in LLVMFuzzerTestOneInput, deleted by endSession(). Null before the first
// input, which is also how the first input is recognised.
fuzzing::Session* shared = nullptr;

/// Deletes the shared interpreter, at the end of a session and of the
/// process (before the leak check looks).
void endSession() {
    // Runs both when a session is replaced and at exit. Deleting null does nothing, and setting
    // the pointer back to null keeps a second call from deleting the same session twice.
    delete shared;
    shared = nullptr;
}

// All are plain decimal numbers, from tiny to far outside the range of an int, so that range
// checks and conversions are reached as well as ordinary drawing. Spellings at the edge of number
// syntax are in kOdd.
const char* const kNumbers[] = {"0", "1", "-1", "2", "3", "0.5", "-0.5", "7.25", "10", "16", "31", "32", "63",
                                "64", "100", "255", "256", "-100", "1000", "1e4", "-1e4", "65536", "1e6", "1e9",
                                "-1e9", "1e300", "-1e300", "4294967295", "2147483647", "-2147483648", "1e-9",
                                "3.14159"};
// Strings at the edge of what parses: not-a-number and infinities, 1e309 (past the range of a
// double), integers at and beyond 64 bits, stray Tcl quoting characters, and lone bytes that are
// not valid UTF-8.
const char* const kOdd[] = {"NaN", "Inf", "-Inf", "nan", "1e309", "-0", "0x10", "0o17", "0b101", " 1", "1 ",
                            "", "{", "}", "\"", "[", "\\", "1_0", "9223372036854775807", "18446744073709551616",
                            "-9223372036854775809", "\xc3\xa9", "\xff", "\x80", "a\x00b", "1.", ".5", "+5"};
// Good and bad spellings together, picked by both Builder::word() and Surfaces::color().
const char* const kColors[] = {"#ff0000", "#00ff0080", "#000", "#fff,00", "red", "Dark Orange",
                               "LightGoldenrodYellow,40", "#a1b2c3", "#12345", "#abcdefabcdef", "#0000ff,ff",
                               "white", "black,80", "#123456789", "nosuch", ","};
// Several entries are Tcl scripts, for commands that evaluate an argument. They lean on the
// globals ::n and ::self, which are set before each input's commands; renaming those there would
// turn these scripts into mere errors.
const char* const kWords[] = {"", "Sans", "DejaVu Sans", "Serif", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                              "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf:0", "Hello", "HAgy\xc3\xa9",
                              "read", "write", "path", "reset", "active", "-dash", "-dashoffset", "-linecap",
                              "-linejoin", "-fillrule", "-exactcolors", "round", "butt", "square", "miter", "bevel",
                              "evenodd", "nonzero", "-geometry", "-region", "-level", "-maxpixels", "yes", "no",
                              "true", "false", "{}", "incr ::n", "set ::x 1", "$::self updated", "error boom",
                              "return -code break", "vellum", "create", "-width", "-height", "-agg", "-buffer"};

// Makes single words for the generic commands. It reads from the same Bytes as Surfaces and the
// main loop, so each choice uses up input and shifts what later choices see; adding or removing a
// read changes what every stored input means.
struct Builder {
    fuzzing::Bytes& in;
    fuzzing::Session& s;
    // Filled before the first generated command, in the order a, b, v, obj. The first three are
    // copies of the variables' values, so they still name the original objects if a script changes
    // the variables.
    std::vector<std::string> pool;  // names of objects: pointer strings and commands

    // A spent input yields "0", since next() then gives 0. The table has 32 entries, so byte 33
    // picks index 1, "1".
    std::string number() { return kNumbers[in.next() % (sizeof kNumbers / sizeof kNumbers[0])]; }

    // Picks from three ranges laid end to end: the pool, the pointer strings seen in results, then
    // the forged ones. With 4 in the pool and 3 seen, n is 11; byte 20 gives k = 9, less 4 is 5,
    // which is past the seen ones, so forged[2] is returned.
    std::string pointer() {
        const auto& seen = s.pointers();
        // The 4 is the number of forged strings below and must change with that table, or the last
        // index would miss entries or run past the end.
        std::size_t n = pool.size() + seen.size() + 4;
        std::size_t k = in.next() % n;
        if (k < pool.size()) return pool[k];
        k -= pool.size();
        if (k < seen.size()) return seen[k];
        // Shaped like pointer strings but not taken from any result, to exercise how commands look
        // up and refuse a pointer they are given.
        static const char* const forged[] = {"NULL", "_0000000000000000_p_Vellum", "_ffffffffffffffff_p_unsigned_char",
                                             "_0810000000000000_p_AggPixmap"};
        return forged[k - seen.size()];
    }

    // Only four names, f0.png to f3.png, so that a later read has a good chance of finding a file
    // an earlier command wrote.
    std::string pngFile() { return fuzzing::scratchDir() + "/f" + std::to_string(in.next() % 4) + ".png"; }

    // One word holding 0 to 11 numbers separated by spaces. Byte 14 gives 14 % 12 = 2 numbers, and
    // each takes one more byte.
    std::string list() {
        std::string out;
        int n = in.next() % 12;
        for (int i = 0; i < n; ++i) out += (i ? " " : "") + number();
        return out;
    }

    // The first byte sets the kind, weighted towards words that get commands past their argument
    // checks: 2 in 12 are pointers and 3 in 12 numbers. Once the input is spent, case 0 leads to
    // pool[0], the drawing object's pointer string.
    std::string word() {
        switch (in.next() % 12) {
            case 0: case 1: return pointer();
            case 2: case 3: case 4: return number();
            // The byte is read as signed, giving -128 to 127: byte 200 becomes -56.
            case 5: return std::to_string(int(std::int8_t(in.next())));
            case 6: return kColors[in.next() % (sizeof kColors / sizeof kColors[0])];
            case 7: return list();
            case 8: return kWords[in.next() % (sizeof kWords / sizeof kWords[0])];
            case 9: return kOdd[in.next() % (sizeof kOdd / sizeof kOdd[0])];
            case 10: {
                const auto& m = fuzzing::methodNames();
                // Two bytes are read because one could reach no further than the 256th name.
                return m[in.next16() % m.size()];
            }
            // Up to 15 raw bytes, fewer if the input ends. They may include NUL or broken UTF-8;
            // the std::string keeps its length, which is later passed to Tcl explicitly.
            default: return in.take(in.next() % 16);
        }
    }
};

// Surfaces, gradients, fonts and paths.
const char* const kSurfaces[] = {"sf", "sf", "sf", "sf", "sf2", "sf3", "nosuch", "obj"};
// These names are matched as strings in Surfaces::line(). A name without a branch there, such as
// save, agg or destroy, is called with no arguments, so a new method that needs arguments needs a
// branch too.
const char* const kSurfaceMethods[] = {
    "line", "polygon", "rectangle", "oval", "arc", "path", "text", "image", "clear", "translate", "scale", "rotate",
    "transform", "clip", "save", "restore", "get", "pixels", "blur", "write", "read", "measure", "cget",
    "configure", "agg", "photo", "destroy", "bogus"};
// -fill, -outline and -width are listed twice to double their odds.
const char* const kCanvasOptions[] = {"-fill", "-outline", "-width", "-dash", "-dashoffset", "-capstyle",
                                      "-joinstyle", "-arrow", "-arrowshape", "-smooth", "-anchor", "-font",
                                      "-justify", "-angle", "-fillrule", "-opacity", "-blend", "-shadow", "-start",
                                      "-extent", "-style", "-filter", "-height", "-bogus", "-fill", "-outline",
                                      "-width"};
// Used for creating and configuring surfaces and for cget.
const char* const kSurfaceOptions[] = {"-width", "-height", "-background", "-file", "-bogus"};
// Well-formed paths beside ones that break SVG's grammar (no leading move, half a coordinate pair,
// an arc flag of 2) or strain the arithmetic. In "1.5.5e3-2" the numbers run together: SVG reads
// 1.5, .5e3 and -2.
const char* const kSvgPaths[] = {
    "M 0 0 L 40 0 L 40 30 Z", "m 10 10 h 20 v 20 h -20 z", "M 0 0 C 10 20 30 40 50 60 S 1 2 3 4",
    "M 0 0 Q 10 10 20 0 T 40 0 t 5 5", "M 5 5 A 10 10 0 0 1 20 5 a 5 5 30 1 0 -15 5",
    "M 0 0 A 0 0 0 0 0 5 5", "M 0", "Z Z Z", "M 1e308 1e308 L -1e308 -1e308 L 0 1e308 z", "M 0 0 L NaN 1",
    "", "L 1 2", "M 0 0 A 1 1 0 2 0 5 5", "M0,0 1,1.5.5e3-2l-1-1e-2zm5 5", "M 0 0 A 1e-300 1e-300 0 1 1 1 1",
    "M 24 16 a 100000 1 89 1 1 1 0 z", "M 1 1 l 1e6 1e6 l -2e6 0 z"};
// The braces reach the command as characters, since words are passed as objects and not parsed as
// a script. Read as a Tcl list, "{DejaVu Sans} 12" has two elements, while "{DejaVu Sans 12 bold
// italic}" has one.
const char* const kFonts[] = {"{DejaVu Sans} 12", "{DejaVu Sans 12 bold italic}", "{Courier -20}", "{x 1e300}",
                              "{}", "nosuchfont", "{Sans 0}", "{Sans 12 heavy}", "{DejaVu Serif} -9 italic",
                              "{Sans -100000}", "{Sans 2147483647}", "TkDefaultFont", "{DejaVu Sans Mono} 7 underline"};
// Shared by write, read and the -file option, so a file written by one call can be read by
// another. One name has no ending and one has it in capitals.
const char* const kFileNames[] = {"a.png", "b.jpg", "c.webp", "d.gif", "e.PNG", "f.jpeg", "g", "h.png"};
// Picked independently of the file name, so -format and the file's ending often disagree.
const char* const kFormats[] = {"png", "jpeg", "webp", "gif", "", "PNG"};

std::string pick(fuzzing::Bytes& in, const char* const* table, std::size_t n) { return table[in.next() % n]; }
// Needs a variable called in and a true array: for a pointer, sizeof would give the wrong count.
// That is why options() takes its count as a parameter.
#define PICK(table) pick(in, table, sizeof table / sizeof table[0])

// Builds whole calls whose words mostly fit the method, so that they get deeper than the generic
// words of Builder would. It works only on strings; the main loop turns them into Tcl objects.
struct Surfaces {
    fuzzing::Bytes& in;
    Builder& b;

    // Six times in eight a whole number from -8 to 55, which lies on or just outside the 48 x 32
    // surface: byte 60 gives 52. The rest are numbers of any size or words of any kind.
    std::string coord() {
        switch (in.next() % 8) {
            case 0: return b.number();
            case 1: return b.word();
            default: return std::to_string(int(in.next() % 64) - 8);
        }
    }
    // Joins n coordinates into a single word. The list may still hold more or fewer than n
    // elements, as coord() can return an empty word or a list.
    std::string coords(int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += (i ? " " : "") + coord();
        return out;
    }
    // Gradient names serve as colours here. "gr" is made before each input's commands, while "gr2"
    // exists only if an earlier command created it.
    std::string color() {
        static const char* const extra[] = {"gr", "gr2", "nosuchgradient", "", "transparent", "#1F77B4",
                                            "#FF000080", "#12345678", "#123,zz", "red,80"};
        return in.next() & 1 ? PICK(extra) : PICK(kColors);
    }
    std::string path() { return in.next() % 6 ? PICK(kSvgPaths) : in.take(in.next() % 40); }
    std::string file() { return fuzzing::scratchDir() + "/" + PICK(kFileNames); }

    // Picks a value suited to the option, good or bad, except one time in eight, when it is a word
    // of any kind. Options without a branch, such as -dashoffset, -angle, -start, -extent and
    // -bogus, get a number.
    std::string value(const std::string& option) {
        if (in.next() % 8 == 0) return b.word();
        if (option == "-fill" || option == "-outline" || option == "-background") return color();
        if (option == "-dash") {
            static const char* const v[] = {"8 4", "", ".-", "- _ ,", "1 -1", "0", "1e308 1", "x", ". . . ",
                                            "1 2 3 4 5 6 7 8 9", "0.001 0.001", "1e-300"};
            return PICK(v);
        }
        if (option == "-capstyle") {
            static const char* const v[] = {"butt", "projecting", "round", "flat", ""};
            return PICK(v);
        }
        if (option == "-joinstyle") {
            static const char* const v[] = {"bevel", "miter", "round", "sharp"};
            return PICK(v);
        }
        if (option == "-arrow") {
            static const char* const v[] = {"none", "first", "last", "both", "up"};
            return PICK(v);
        }
        if (option == "-arrowshape") {
            static const char* const v[] = {"8 10 3", "0 0 0", "1e308 1e308 1e308", "1 2", "-1 2 3", "1e6 1e6 1e6"};
            return PICK(v);
        }
        if (option == "-smooth") {
            static const char* const v[] = {"0", "1", "true", "bezier", "raw", "maybe"};
            return PICK(v);
        }
        if (option == "-anchor") {
            static const char* const v[] = {"n", "ne", "e", "se", "s", "sw", "w", "nw", "center", "middle"};
            return PICK(v);
        }
        if (option == "-justify") {
            static const char* const v[] = {"left", "right", "center", "middle"};
            return PICK(v);
        }
        if (option == "-font") return PICK(kFonts);
        if (option == "-fillrule") {
            static const char* const v[] = {"nonzero", "evenodd", "odd"};
            return PICK(v);
        }
        if (option == "-blend") {
            static const char* const v[] = {"src-over", "multiply", "screen", "darken", "clear", "xor", "dst",
                                            "src", "color-dodge", "color-burn", "soft-light", "exclusion", "mix"};
            return PICK(v);
        }
        if (option == "-style") {
            static const char* const v[] = {"pieslice", "chord", "arc", "wedge"};
            return PICK(v);
        }
        if (option == "-filter") {
            static const char* const v[] = {"nearest", "bilinear", "bicubic", "spline16", "lanczos"};
            return PICK(v);
        }
        if (option == "-opacity") {
            static const char* const v[] = {"0", "0.5", "1", "1.5", "-1", "NaN", "0.001"};
            return PICK(v);
        }
        if (option == "-shadow") {
            static const char* const v[] = {"2 2 3 black", "0 0 0 red", "1 1 1e6 black", "x"};
            return PICK(v);
        }
        if (option == "-file") return file();
        // These names mean a stroke's or image's measure in drawing calls and the surface's size
        // in create and configure, so one table covers both, up to sizes such as 70000.
        if (option == "-width" || option == "-height") {
            static const char* const v[] = {"0", "1", "2", "3", "10", "48", "-1", "0.5", "1e6", "65536", "70000"};
            return PICK(v);
        }
        return b.number();
    }

    // Appends 0 to max options to w, repeats allowed. The names arrive as a pointer, hence the
    // separate count.
    std::string options(std::vector<std::string>& w, const char* const* names, std::size_t count, int max) {
        int n = in.next() % (max + 1);
        for (int i = 0; i < n; ++i) {
            std::string o = names[in.next() % count];
            w.push_back(o);
            // One time in 16 the value is left out, so the next option's name stands where the
            // value belongs, or the call ends on a bare option.
            if (in.next() % 16) w.push_back(value(o));
        }
        return {};
    }

    // Returns one call, its command as the first word. Of 16 values, 0 to 3 go to surface
    // creation, gradients, fonts and paths, and the other 12 to a method of a surface. A spent
    // input gives "::vellumkit::surface create sf3" with no options.
    std::vector<std::string> line() {
        std::vector<std::string> w;
        switch (in.next() % 16) {
            case 0: {
                // Created surfaces are named sf2 or sf3, leaving sf to the one made before the
                // commands; "new" is given no name.
                w = {"::vellumkit::surface", in.next() & 1 ? "new" : "create"};
                if (w[1] == "create") w.push_back(in.next() & 1 ? "sf2" : "sf3");
                options(w, kSurfaceOptions, sizeof kSurfaceOptions / sizeof kSurfaceOptions[0], 3);
                return w;
            }
            case 1: {
                static const char* const types[] = {"linear", "radial", "conic", "bogus"};
                static const char* const spreads[] = {"pad", "repeat", "reflect", "bogus"};
                // Besides good lists there are stops out of order, outside 0 to 1, single,
                // missing, or with a gradient's name as the colour. The parentheses mark two
                // literals that join into one entry of ten stops.
                static const char* const stops[] = {"0 red 1 blue", "0 red 0.5 #FFFF0080 1 blue",
                                                    "0 a 0.1 b 0.2 c 0.3 d 0.4 e",
                                                    ("0 red 0.1 green 0.2 blue 0.3 white 0.4 black 0.5 navy 0.6 gold "
                                                     "0.7 red 0.8 #000 1 #fff"),
                                                    "1 red 0 blue", "0 red", "", "-1 red 2 blue", "0 gr 1 red"};
                // A quarter of these calls destroy a gradient and a quarter list the names.
                // Destroying gr also lets later colours name a gradient that is gone.
                switch (in.next() % 4) {
                    case 0: w = {"::vellumkit::gradient", "destroy", in.next() & 1 ? "gr" : "gr2"}; return w;
                    case 1: w = {"::vellumkit::gradient", "names"}; return w;
                    default: break;
                }
                // A braced list is evaluated left to right, so the byte for the verb is read
                // before the one for the name, and the same input gives the same call under any
                // compiler.
                w = {"::vellumkit::gradient", in.next() & 3 ? "create" : "configure", in.next() & 1 ? "gr" : "gr2"};
                int n = in.next() % 6;
                for (int i = 0; i < n; ++i) {
                    switch (in.next() % 9) {
                        case 0: w.insert(w.end(), {"-type", PICK(types)}); break;
                        case 1: w.insert(w.end(), {"-spread", PICK(spreads)}); break;
                        case 2: w.insert(w.end(), {"-stops", PICK(stops)}); break;
                        case 3: w.insert(w.end(), {"-from", coords(2)}); break;
                        // One to three coordinates, where the other points get two, so that a
                        // wrong count is tried as well.
                        case 4: w.insert(w.end(), {"-to", coords(in.next() % 3 + 1)}); break;
                        case 5: w.insert(w.end(), {"-center", coords(2)}); break;
                        case 6: w.insert(w.end(), {"-radius", coord()}); break;
                        case 7: w.insert(w.end(), {"-focus", coords(2)}); break;
                        default: w.insert(w.end(), {"-angle", coord()}); break;
                    }
                }
                return w;
            }
            case 2: {
                static const char* const subs[] = {"metrics", "actual", "families", "bogus"};
                w = {"::vellumkit::font", PICK(subs), PICK(kFonts)};
                if (in.next() & 1) {
                    static const char* const opts[] = {"-ascent", "-descent", "-linespace", "-fixed", "-family",
                                                       "-size", "-weight", "-slant", "-bogus"};
                    w.push_back(PICK(opts));
                }
                return w;
            }
            case 3: {
                static const char* const subs[] = {"bbox", "contains", "length", "bogus"};
                w = {"::vellumkit::path", PICK(subs), path()};
                // Only contains is given a point, as two separate words.
                if (w[1] == "contains") {
                    w.push_back(coord());
                    w.push_back(coord());
                }
                int n = in.next() % 3;
                for (int i = 0; i < n; ++i) {
                    static const char* const opts[] = {"-width", "-fillrule", "-stroke", "-bogus"};
                    std::string o = PICK(opts);
                    w.push_back(o);
                    w.push_back(o == "-fillrule" ? value(o) : in.next() & 1 ? coord() : value("-width"));
                }
                return w;
            }
            default: break;
        }
        // Half the entries are sf. The others may name a surface not yet created, one already
        // destroyed, or obj, which is the drawing object and no surface.
        std::string self = PICK(kSurfaces);
        std::string m = PICK(kSurfaceMethods);
        w = {self, m};
        constexpr std::size_t nopts = sizeof kCanvasOptions / sizeof kCanvasOptions[0];
        if (m == "line" || m == "polygon") {
            int n = in.next() % 12;
            w.push_back(coords(n));
            // Replaces the short list with 2000 x 4 = 8000 numbers, 4000 points going back and
            // forth between (1,2) and (40,30): a long figure that costs the input almost no bytes.
            // The bytes already read for the short list stay used.
            if (in.next() % 4 == 0) {
                std::string many;
                for (int k = 0; k < 2000; ++k) many += " 1 2 40 30";
                w.back() = many;
            }
            options(w, kCanvasOptions, nopts, 4);
        } else if (m == "rectangle" || m == "oval" || m == "arc") {
            // Mostly the four coordinates of a box, otherwise 0 to 5 of them to reach the checks
            // on argument count.
            int n = in.next() % 8 ? 4 : in.next() % 6;
            for (int i = 0; i < n; ++i) w.push_back(coord());
            options(w, kCanvasOptions, nopts, 4);
        } else if (m == "path") {
            w.push_back(path());
            options(w, kCanvasOptions, nopts, 4);
        } else if (m == "text") {
            w.push_back(coord());
            w.push_back(coord());
            // The literal is split before "e" because a hex escape takes every hex digit that
            // follows: joined, \x9f and e would be read as one escape.
            static const char* const texts[] = {"Hello", ("Gr\xc3\xbc\xc3\x9f" "e \xe2\x80\x93 10 \xe2\x82\xac"), "",
                                                "a\nb\n\nc", "\xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7", "\t"};
            w.push_back(in.next() & 1 ? PICK(texts) : in.take(in.next() % 12));
            options(w, kCanvasOptions, nopts, 4);
        } else if (m == "image") {
            // "$v" is a placeholder that the main loop replaces with the view's pointer string.
            static const char* const sources[] = {"sf", "sf2", "nosuch", "$v", ""};
            w.push_back(PICK(sources));
            w.push_back(coord());
            w.push_back(coord());
            options(w, kCanvasOptions, nopts, 3);
        } else if (m == "clear") {
            if (in.next() & 1) w.push_back(color());
        } else if (m == "translate" || m == "scale" || m == "rotate") {
            // Up to three numbers in a single word, unlike transform below, which gets 0 to 7
            // separate words.
            w.push_back(coords(in.next() % 4));
        } else if (m == "transform") {
            int n = in.next() % 8;
            for (int i = 0; i < n; ++i) w.push_back(coord());
        } else if (m == "clip") {
            static const char* const forms[] = {"rectangle", "path", "reset", "circle"};
            w.push_back(PICK(forms));
            if (w.back() == "rectangle") {
                for (int i = 0; i < 4; ++i) w.push_back(coord());
            } else if (w.back() == "path") {
                w.push_back(path());
            }
        } else if (m == "get") {
            w.push_back(coord());
            w.push_back(coord());
        } else if (m == "pixels" || m == "blur") {
            if (m == "blur") w.push_back(in.next() & 1 ? coord() : b.number());
            // A third of the pixels calls pass "set" with up to 63 raw bytes, which seldom match
            // the size of the region.
            if (m == "pixels" && in.next() % 3 == 0) {
                w.push_back("set");
                w.push_back(in.take(in.next() % 64));
            }
            if (in.next() & 1) {
                w.push_back("-region");
                w.push_back(coords(in.next() % 3 ? 4 : in.next() % 6));
            }
        } else if (m == "write" || m == "read") {
            w.push_back(file());
            if (m == "read") {
                if (in.next() & 1) {
                    w.push_back(coord());
                    w.push_back(coord());
                }
            } else {
                int n = in.next() % 3;
                for (int i = 0; i < n; ++i) {
                    switch (in.next() % 3) {
                        case 0: w.insert(w.end(), {"-format", PICK(kFormats)}); break;
                        case 1: w.insert(w.end(), {"-quality", in.next() & 1 ? coord() : b.number()}); break;
                        // Levels from -1 to 10.
                        default: w.insert(w.end(), {"-level", std::to_string(int(in.next() % 12) - 1)}); break;
                    }
                }
            }
        } else if (m == "measure") {
            w.push_back(in.take(in.next() % 10));
            if (in.next() % 4) w.insert(w.end(), {"-font", PICK(kFonts)});
        } else if (m == "cget") {
            w.push_back(PICK(kSurfaceOptions));
        } else if (m == "configure") {
            options(w, kSurfaceOptions, sizeof kSurfaceOptions / sizeof kSurfaceOptions[0], 3);
        } else if (m == "photo") {
            w.push_back("nosuchphoto");
        }
        return w;
    }
};

}  // namespace

// Runs one input: takes or renews the shared session, makes the fixed objects, runs commands until
// the bytes or the limit run out, then tidies. Results of the commands are ignored, as errors are
// expected. libFuzzer requires 0 for an input that ran normally.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::Bytes in(data, size);
    // One interpreter serves many inputs (making one costs more than most
    // inputs); what an input made is deleted after it (Session::tidy).
    static unsigned inputs = 0;
    // True for inputs 0, 500, 1000 and so on, as the count is compared before it goes up.
    if (inputs++ % kInputsPerSession == 0) {
        // The pointer is null here only at the very first input, so the exit handler is registered
        // once.
        if (!shared) std::atexit(endSession);
        endSession();
        shared = new fuzzing::Session;
    }
    fuzzing::Session& s = *shared;
    Tcl_Interp* i = s.interp();
    // The buffer holds 64 x 64 pixels of 4 bytes, 16384 in all, with rows of 64 x 4 = 256 bytes.
    // The drawing object a, the view v and obj all use this one buffer, so freeing it through any
    // command affects all three.
    Tcl_Eval(i, "set ::n 0; set b [lumo::malloc_buffer 16384]; set a [Agg::new_Agg]; Agg::Agg_attach $a $b 64 64 256;"
                "set v [Agg::new_Pixmap $b 64 64 256]; Agg::Agg obj; set ::self obj; obj attach $b 64 64 256");
    Tcl_Eval(i, "vellumkit::surface create sf -width 48 -height 32 -background white;"
                "vellumkit::gradient create gr -type linear -from {0 0} -to {48 0} -stops {0 red 0.5 #00FF0080 1 blue}");
    Builder build{in, s, {}};
    Surfaces surfaces{in, build};
    // The order matters: the run() call below takes pool[0] to pool[2] as the values of a, b and
    // v.
    for (const char* name : {"a", "b", "v"}) {
        const char* p = Tcl_GetVar(i, name, TCL_GLOBAL_ONLY);
        if (p) build.pool.emplace_back(p);
    }
    build.pool.emplace_back("obj");
    // Tcl_Eval above bypasses Session::run(), so the pointers it made were not recorded. Listing
    // them through run() puts them in a scanned result, which lets tidy() give them back.
    s.run({"list", build.pool[0].c_str(), build.pool[1].c_str(), build.pool[2].c_str()});
    // The object command made above names its object by its own name: its
    // pointer string is asked for, as a script may give the object up
    // (-disown) and delete the command, and the object then stays (the
    // script's leak by the rules): the teardown deletes it with the others.
    s.run({"obj", "cget", "-this"});
    const auto& commands = fuzzing::commandNames();
    for (int c = 0; c < kMaxCommands && !in.empty(); ++c) {
        std::vector<Tcl_Obj*> words;
        // The 16 extra values are split evenly. With 300 commands, 0 to 299 pick a command, 300 to
        // 307 the object command and 308 to 315 a call from Surfaces. The local name hides the
        // function pick(), so PICK cannot be used in this loop.
        std::uint16_t pick = in.next16() % (commands.size() + 16);
        if (pick >= commands.size() + 8) {
            // A call of the companion's surfaces, gradients, fonts or paths
            // ("$v" stands for the view).
            for (const std::string& w : surfaces.line()) {
                // Looked up at each use because a script may have changed or unset the variable;
                // if it is unset, the literal "$v" is passed.
                const char* v = w == "$v" ? Tcl_GetVar(i, "v", TCL_GLOBAL_ONLY) : nullptr;
                words.push_back(v ? Tcl_NewStringObj(v, -1) : Tcl_NewStringObj(w.data(), int(w.size())));
            }
            s.run(words);
            continue;
        }
        std::string command = pick < commands.size() ? commands[pick] : std::string("obj");
        words.push_back(Tcl_NewStringObj(command.c_str(), -1));
        // These commands take a file as their second argument. That word is forced into the
        // scratch folder, as a path made from input bytes could otherwise overwrite files
        // elsewhere.
        bool png = command == "::vellumkit::png" || command == "::vellumkit::jpeg" || command == "::vellumkit::webp";
        int n = in.next() % (kMaxWords + 1);
        for (int w = 0; w < n; ++w) {
            // The file of vellumkit::png, jpeg and webp read/write is always
            // one of this process's scratch files.
            std::string text = png && w == 1 ? build.pngFile() : build.word();
            words.push_back(Tcl_NewStringObj(text.data(), int(text.size())));
        }
        s.run(words);
    }
    // Has to run after each input, before the next one makes obj, sf and gr again under the same
    // names in the same interpreter.
    s.tidy();
    return 0;
}
