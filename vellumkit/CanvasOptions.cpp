// The companion package - surface values: paints, words, numbers, dashes,
// fonts, path data and gradients
#include "vellumkit/CanvasOptions.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

namespace kit {

// CanvasOptions - colours, kept in their values
// ----------------------------------------------------------------------------

namespace {

/// A colour read once: RGBA in ptr1 (as an integer).
const Tcl_ObjType kColorType = {"vellumkit-color", nullptr, nullptr, nullptr, nullptr};

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

/// Two hex digits at p; -1 when they are not.
int hexByte(const char* p) {
    // The second digit is read only when the first is one, so a string that ends at p is not read
    // past its end.
    int a = hexDigit(p[0]), b = a < 0 ? -1 : hexDigit(p[1]);
    return b < 0 ? -1 : a * 16 + b;
}

// Takes three forms: `name,AA` with two hex digits of alpha after the first comma, `#RRGGBBAA`,
// and whatever parseColorName knows. "red,80" looks up "red" with c.a preset to 128. On failure c
// may already have been changed, so a caller must not use it then.
bool parseColor(const std::string& text, VellumColor& c) {
    c = {0, 0, 0, 255};
    std::string name = text;
    std::size_t comma = text.find(',');
    if (comma != std::string::npos) {
        // The length test asks for exactly two characters after the comma, so "red,8" and
        // "red,800" are refused before hexByte runs.
        int a = text.size() == comma + 3 ? hexByte(text.c_str() + comma + 1) : -1;
        if (a < 0) return false;
        c.a = std::uint8_t(a);
        name = text.substr(0, comma);
    } else if (text.size() == 9 && text[0] == '#') {
        int v[4];
        for (int i = 0; i < 4; ++i)
            if ((v[i] = hexByte(text.c_str() + 1 + 2 * i)) < 0) return false;
        c = {std::uint8_t(v[0]), std::uint8_t(v[1]), std::uint8_t(v[2]), std::uint8_t(v[3])};
        return true;
    }
    // The alpha set above is already in c when the library fills in the name's colour. Text of 256
    // characters or more is refused without a lookup.
    return name.size() < 256 && api().parseColorName(name.c_str(), &c) != 0;
}

}  // namespace

// The first reading parses the text and leaves the packed colour in the value itself; later
// readings unpack ptr1 without touching the text. A failed reading leaves the value's type as it
// was and an error in the interpreter.
bool readColour(Tcl_Interp* interp, Tcl_Obj* o, VellumColor& out) {
    if (o->typePtr == &kColorType) {
        auto v = std::uint32_t(reinterpret_cast<std::uintptr_t>(o->internalRep.twoPtrValue.ptr1));
        out = {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
        return true;
    }
    const char* text = Tcl_GetString(o);
    if (!parseColor(text, out)) {
        fail(interp, Tcl_ObjPrintf("unknown color name \"%s\"", text), {"COLOR"});
        return false;
    }
    // The old internal form is freed only after the text has parsed. Tcl_GetString above made sure
    // the value has its text, which has to stay because kColorType has no function to rebuild it.
    if (o->typePtr && o->typePtr->freeIntRepProc) o->typePtr->freeIntRepProc(o);
    // Red goes in the lowest byte and alpha in the highest, the order the cached branch above
    // unpacks: #FF000080 becomes 0x800000FF. Both places must change together.
    std::uint32_t v = std::uint32_t(out.r) | std::uint32_t(out.g) << 8 | std::uint32_t(out.b) << 16 |
                      std::uint32_t(out.a) << 24;
    o->internalRep.twoPtrValue.ptr1 = reinterpret_cast<void*>(std::uintptr_t(v));
    o->internalRep.twoPtrValue.ptr2 = nullptr;
    o->typePtr = &kColorType;
    return true;
}

// Writes the nine-character form that parseColor reads back, alpha included. The new value has no
// reference yet; the caller takes it over.
Tcl_Obj* colorObj(VellumColor c) { return Tcl_ObjPrintf("#%02X%02X%02X%02X", c.r, c.g, c.b, c.a); }

// CanvasOptions - gradients by name
// ----------------------------------------------------------------------------

namespace {

constexpr const char* kGradientsKey = "vellumkit-gradients";
using Gradients = std::map<std::string, Gradient*>;

// Tcl calls this when the interpreter goes away. The reference on `options` was taken by
// gradientCreate and must be given back before the gradient that holds it is deleted.
void deleteGradients(ClientData cd, Tcl_Interp*) {
    auto* all = static_cast<Gradients*>(cd);
    for (auto& [name, g] : *all) {
        if (g->options) Tcl_DecrRefCount(g->options);
        delete g;
    }
    delete all;
}

// Makes the interpreter's table on first use and hands it to Tcl along with its delete function,
// so each interpreter has gradient names of its own.
Gradients& gradients(Tcl_Interp* interp) {
    auto* all = static_cast<Gradients*>(Tcl_GetAssocData(interp, kGradientsKey, nullptr));
    if (!all) {
        all = new Gradients();
        Tcl_SetAssocData(interp, kGradientsKey, &deleteGradients, all);
    }
    return *all;
}

}  // namespace

// Looks up without creating the table, so reading a paint in an interpreter that has no gradients
// allocates nothing. The pointer belongs to the table: it survives a replacement by
// gradientCreate, which writes in place, but not gradientDestroy.
const Gradient* findGradient(Tcl_Interp* interp, const char* name) {
    auto* all = static_cast<Gradients*>(Tcl_GetAssocData(interp, kGradientsKey, nullptr));
    if (!all) return nullptr;
    auto i = all->find(name);
    return i == all->end() ? nullptr : i->second;
}

// Sorts a paint into none (empty text), a gradient's name or a colour, in that order. A value
// already cached as a colour skips the gradient lookup; this holds because gradientCreate refuses
// names that parse as colours.
bool paintValue(Tcl_Interp* interp, Tcl_Obj* o, Paint& out) {
    if (o->typePtr == &kColorType) {
        out.kind = Paint::Solid;
        return readColour(interp, o, out.color);
    }
    int len;
    const char* text = Tcl_GetStringFromObj(o, &len);
    if (len == 0) {
        out.kind = Paint::None;
        return true;
    }
    if (const Gradient* g = findGradient(interp, text)) {
        out.kind = Paint::Shaded;
        out.gradient = g;
        return true;
    }
    out.kind = Paint::Solid;
    return readColour(interp, o, out.color);
}

// CanvasOptions - words and numbers
// ----------------------------------------------------------------------------

bool wordValue(Tcl_Interp* interp, Tcl_Obj* o, const char* const* words, const char* what, int& out) {
    // TCL_EXACT refuses abbreviations. `words` must end in a null pointer and stay in place for
    // good, since Tcl may keep the table's address inside the value. On failure Tcl's own message,
    // which lists the words, is already in the interpreter.
    if (Tcl_GetIndexFromObjStruct(interp, o, words, sizeof(char*), what, TCL_EXACT, &out) == TCL_OK) return true;
    recode(interp, {"VALUE"});
    return false;
}

namespace {

// Formats a limit for the error messages of numberValue, in as few digits as read back to the same
// double.
std::string numberText(double v) {
    char b[64];
    // Whole numbers are handled apart because the search below would give 1000 as "1e+03", which
    // already reads back the same at one digit.
    if (v == std::floor(v) && std::fabs(v) < 1e15) {
        std::snprintf(b, sizeof b, "%.0f", v);
        return b;
    }
    std::snprintf(b, sizeof b, "%.17g", v);
    // The shortest form that reads back the same.
    for (int p = 1; p <= 17; ++p) {
        char s[64];
        std::snprintf(s, sizeof s, "%.*g", p, v);
        if (std::strtod(s, nullptr) == v) return s;
    }
    return b;
}

}  // namespace

// Both limits are inclusive, and infinities are refused even where a limit is infinite. `out` is
// written only on success, so a caller may put a default there first, as gradientCreate does with
// its radius and angle.
bool numberValue(Tcl_Interp* interp, Tcl_Obj* o, double lo, double hi, double& out) {
    double v;
    if (Tcl_GetDoubleFromObj(nullptr, o, &v) == TCL_OK && std::isfinite(v) && v >= lo && v <= hi) {
        out = v;
        return true;
    }
    Tcl_Obj* msg;
    // An infinite limit stands for no limit, and the wording follows: no limits gives "expected
    // number", 0 and up "non-negative number", 1 and up "number of at least 1", 0 to 1 "number
    // from 0 to 1".
    if (std::isinf(hi) && std::isinf(lo)) msg = Tcl_ObjPrintf("expected number but got \"%s\"", Tcl_GetString(o));
    else if (std::isinf(hi) && lo == 0.0)
        msg = Tcl_ObjPrintf("expected non-negative number but got \"%s\"", Tcl_GetString(o));
    else if (std::isinf(hi))
        msg = Tcl_ObjPrintf("expected number of at least %s but got \"%s\"", numberText(lo).c_str(),
                            Tcl_GetString(o));
    else
        msg = Tcl_ObjPrintf("expected number from %s to %s but got \"%s\"", numberText(lo).c_str(),
                            numberText(hi).c_str(), Tcl_GetString(o));
    fail(interp, msg, {"VALUE"});
    return false;
}

// A bad x ends the check before y is read, so one error is reported. When y is the bad one, x has
// already been written.
bool pointValue(Tcl_Interp* interp, Tcl_Obj* xo, Tcl_Obj* yo, double& x, double& y) {
    return numberValue(interp, xo, -HUGE_VAL, HUGE_VAL, x) && numberValue(interp, yo, -HUGE_VAL, HUGE_VAL, y);
}

// A single argument is read as a list of coordinates, several arguments as the coordinates
// themselves. The count is not checked here, so a caller that needs pairs has to test for an odd
// number. After a failure `out` holds the coordinates read before the bad one.
bool coordsValue(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[], std::vector<double>& out) {
    out.clear();
    Tcl_Obj* const* e = objv;
    int n = objc;
    Tcl_Obj** elems;
    if (objc == 1) {
        if (Tcl_ListObjGetElements(nullptr, objv[0], &n, &elems) != TCL_OK) {
            fail(interp, Tcl_ObjPrintf("expected coordinates but got \"%s\"", Tcl_GetString(objv[0])), {"VALUE"});
            return false;
        }
        e = elems;
    }
    out.reserve(std::size_t(n));
    for (int i = 0; i < n; ++i) {
        double v;
        if (Tcl_GetDoubleFromObj(nullptr, e[i], &v) != TCL_OK || !std::isfinite(v)) {
            fail(interp, Tcl_ObjPrintf("expected coordinate but got \"%s\"", Tcl_GetString(e[i])), {"VALUE"});
            return false;
        }
        out.push_back(v);
    }
    return true;
}

// CanvasOptions - dashes
// ----------------------------------------------------------------------------

bool dashValue(Tcl_Interp* interp, Tcl_Obj* o, double lineWidth, std::vector<double>& out) {
    // Reads either Tk's symbolic dashes, scaled by the line width, or a plain list of lengths.
    // Empty text is not symbolic and reads as an empty list, which succeeds with no lengths.
    out.clear();
    const char* text = Tcl_GetString(o);
    // Symbolic means made up of these characters alone and not starting with a blank. A list such
    // as "5 3" fails the test at its first digit.
    bool symbolic = *text && std::strspn(text, ".,-_ ") == std::strlen(text) && std::strchr(".,-_", *text);
    if (symbolic) {
        // Lines thinner than one unit use the pattern of a line one unit wide, so the dashes do
        // not shrink to nothing.
        double w = std::max(1.0, lineWidth);
        for (const char* p = text; *p;) {
            // Each symbol gives a dash and a gap, and each blank after it widens that gap by 4
            // widths. With a line width of 2, "- ." gives 12 16 4 8: a dash of 6 x 2, a gap of 8 +
            // 8, a dash of 2 x 2 and a gap of 8.
            double dash = (*p == '.' ? 2 : *p == ',' ? 4 : *p == '-' ? 6 : 8) * w;
            double gap = 4 * w;
            for (++p; *p == ' '; ++p) gap += 4 * w;
            out.push_back(dash);
            out.push_back(gap);
        }
    } else {
        int n;
        Tcl_Obj** e;
        // -1 in n marks both a text that is no list and an element that is not a positive finite
        // number, so the two share the one error below.
        if (Tcl_ListObjGetElements(nullptr, o, &n, &e) != TCL_OK) n = -1;
        for (int i = 0; i < n; ++i) {
            double v;
            if (Tcl_GetDoubleFromObj(nullptr, e[i], &v) != TCL_OK || !std::isfinite(v) || v <= 0) {
                n = -1;
                break;
            }
            out.push_back(v);
        }
        if (n < 0) {
            fail(interp, Tcl_ObjPrintf("bad dash list \"%s\": must be a list of positive numbers or a string of . , - _ and blanks", text),
                 {"VALUE"});
            return false;
        }
    }
    // An odd list counts twice against the library's limit: {5 3 2} counts as 6 lengths, {5 3} as
    // 2.
    unsigned total = out.size() % 2 ? 2u * unsigned(out.size()) : unsigned(out.size());
    if (total > api().maxDashLengths) {
        fail(interp, Tcl_ObjPrintf("bad dash list \"%s\": more than %u lengths", text, api().maxDashLengths),
             {"VALUE"});
        return false;
    }
    return true;
}

// CanvasOptions - fonts, kept in their values
// ----------------------------------------------------------------------------

namespace {

// A value owns its FontDescription on the heap. The copy made by dupFont is a separate object, so
// freeing one value does not affect its duplicate.
void freeFont(Tcl_Obj* o) { delete static_cast<FontDescription*>(o->internalRep.twoPtrValue.ptr1); }
void dupFont(Tcl_Obj* src, Tcl_Obj* dst);
const Tcl_ObjType kFontType = {"vellumkit-font", &freeFont, &dupFont, nullptr, nullptr};
void dupFont(Tcl_Obj* src, Tcl_Obj* dst) {
    dst->internalRep.twoPtrValue.ptr1 = new FontDescription(*static_cast<FontDescription*>(src->internalRep.twoPtrValue.ptr1));
    dst->typePtr = &kFontType;
}

/// Points at 96 pixels an inch, as Tk reads them on a usual screen.
constexpr double kPixelsPerPoint = 96.0 / 72.0;

/// Tk's own named fonts, which exist wherever Tk is loaded.
const char* const kTkFonts[] = {"TkDefaultFont", "TkTextFont",    "TkFixedFont",        "TkMenuFont",   "TkHeadingFont",
                                "TkCaptionFont", "TkIconFont",    "TkSmallCaptionFont", "TkTooltipFont", nullptr};

/// Evaluates ::font sub name ?option?; the interpreter's result is its.
int fontCommand(Tcl_Interp* interp, const char* sub, Tcl_Obj* name, const char* option = nullptr) {
    // References are held on all words during the call, `name` included, so the evaluation cannot
    // free them. The fourth word is made even when it is not passed, which lets one loop take the
    // references and one drop them.
    Tcl_Obj* words[4] = {Tcl_NewStringObj("::font", -1), Tcl_NewStringObj(sub, -1), name,
                         Tcl_NewStringObj(option ? option : "", -1)};
    for (Tcl_Obj* w : words) Tcl_IncrRefCount(w);
    int code = Tcl_EvalObjv(interp, option ? 4 : 3, words, TCL_EVAL_GLOBAL);
    for (Tcl_Obj* w : words) Tcl_DecrRefCount(w);
    return code;
}

/// A named Tk font (`font create` names, TkDefaultFont) read through Tk's
/// `font actual`: 1 when `o` names one (f set), 0 when it does not, -1 on
/// an error (set): a Tk font name without Tk is
///     named font "TkDefaultFont" needs Tk (package require Tk)
int namedFont(Tcl_Interp* interp, Tcl_Obj* o, FontDescription& f) {
    // A name is a list of one word; longer lists are left to fontValue as descriptions. A single
    // word Tk does not know as a named font, such as a plain family, fails `font configure` and
    // gives 0 too.
    int n;
    Tcl_Obj** e;
    if (Tcl_ListObjGetElements(nullptr, o, &n, &e) != TCL_OK || n != 1) return 0;
    Tcl_Obj* name = e[0];
    // Held because the name belongs to o's list form, which may be replaced while Tk evaluates the
    // commands. It is still needed for the message at the end.
    Tcl_IncrRefCount(name);
    // The probing below may leave errors and results that the caller must not see. The saved state
    // has to be restored exactly once, so all paths from here on go through `done`.
    Tcl_InterpState before = Tcl_SaveInterpState(interp, TCL_OK);
    int found = 0;
    if (!Tcl_PkgPresent(interp, "Tk", nullptr, 0)) {
        for (int k = 0; kTkFonts[k]; ++k)
            if (std::strcmp(Tcl_GetString(name), kTkFonts[k]) == 0) found = -1;
    } else if (fontCommand(interp, "configure", name, "-size") == TCL_OK) {
        // The size as the font was configured (points, or negative pixels);
        // 0, Tk's default size, is the one Tk chose.
        double configured = 0;
        // The configured size has to be taken here, since the `font actual` call that follows
        // overwrites the interpreter's result. Anything that is not a number counts as 0.
        if (Tcl_GetDoubleFromObj(nullptr, Tcl_GetObjResult(interp), &configured) != TCL_OK) configured = 0;
        if (fontCommand(interp, "actual", name) != TCL_OK) goto done;
        Tcl_Obj* actual = Tcl_GetObjResult(interp);
        // Keeps the dictionary alive after the interpreter's result is replaced. The values that
        // `get` returns are borrowed from it, so they must be read before the reference is
        // dropped.
        Tcl_IncrRefCount(actual);
        auto get = [&](const char* key) {
            Tcl_Obj* k = Tcl_NewStringObj(key, -1);
            // Stays null when the key is missing or the result is no dictionary, which is why the
            // uses below test for null.
            Tcl_Obj* v = nullptr;
            Tcl_IncrRefCount(k);
            Tcl_DictObjGet(nullptr, actual, k, &v);
            Tcl_DecrRefCount(k);
            return v;
        };
        Tcl_Obj *family = get("-family"), *size = get("-size"), *weight = get("-weight"), *slant = get("-slant");
        double points = configured;
        // A configured size of 0 is replaced by the size Tk reports as actual; if that cannot be
        // read either, the points stay 0 and the size is left at the description's default.
        if (points == 0 && (!size || Tcl_GetDoubleFromObj(nullptr, size, &points) != TCL_OK)) points = 0;
        if (family && Tcl_GetCharLength(family) > 0) {
            found = 1;
            f = FontDescription{};
            f.family = Tcl_GetString(family);
            if (std::isfinite(points) && points != 0 && std::fabs(points) <= 1000) {
                f.points = points;
                // Positive sizes are points and negative ones pixels: 12 becomes 12 x 96 / 72 = 16
                // pixels, and -15 becomes 15 pixels.
                f.pixels = points > 0 ? points * kPixelsPerPoint : -points;
            }
            f.bold = weight && std::strcmp(Tcl_GetString(weight), "bold") == 0;
            f.italic = slant && std::strcmp(Tcl_GetString(slant), "italic") == 0;
        }
        Tcl_DecrRefCount(actual);
    }
done:
    // Must come before the error is set: restoring afterwards would wipe out the message.
    Tcl_RestoreInterpState(interp, before);
    if (found < 0)
        fail(interp, Tcl_ObjPrintf("named font \"%s\" needs Tk (package require Tk)", Tcl_GetString(name)),
             {"FONT", "NAMED"});
    Tcl_DecrRefCount(name);
    return found;
}

}  // namespace

// Tries the description kept in the value, then a named Tk font, then the list form {family ?size?
// ?style ...?}. `out` is left alone when the value is refused.
bool fontValue(Tcl_Interp* interp, Tcl_Obj* o, FontDescription& out) {
    if (o->typePtr == &kFontType) {
        out = *static_cast<FontDescription*>(o->internalRep.twoPtrValue.ptr1);
        return true;
    }
    // A named font may be configured anew at any time: read each time, never kept.
    switch (namedFont(interp, o, out)) {
        case 1: return true;
        case -1: return false;
        default: break;
    }
    int n;
    Tcl_Obj** e;
    auto bad = [&](const char* why) {
        fail(interp, Tcl_ObjPrintf("bad font \"%s\": %s", Tcl_GetString(o), why), {"FONT"});
        return false;
    };
    if (Tcl_ListObjGetElements(nullptr, o, &n, &e) != TCL_OK || n == 0)
        return bad("must be a list {family ?size? ?style ...?}");
    // Built apart from `out`, so that a bad size or style found late does not leave a half-read
    // font with the caller.
    FontDescription f;
    // The family is the first word, or every word before the size (Tk's
    // {{DejaVu Sans} 12} may be written {DejaVu Sans 12}), or every word
    // before the trailing styles when there is no size.
    static const char* const styleWords[] = {"bold", "italic", "normal", "roman", "underline", "overstrike"};
    auto isStyle = [](Tcl_Obj* w) {
        for (const char* s : styleWords)
            if (std::strcmp(Tcl_GetString(w), s) == 0) return true;
        return false;
    };
    int sizeAt = -1;
    double size = 0;
    // The search starts at the second word, so the first belongs to the family even if it is a
    // number. The first number found is the size: in {DejaVu Sans 12 bold} that is word 2, the
    // family is words 0 and 1, and the styles start at word 3.
    for (int j = 1; j < n && sizeAt < 0; ++j)
        if (Tcl_GetDoubleFromObj(nullptr, e[j], &size) == TCL_OK) sizeAt = j;
    int familyEnd = sizeAt;
    if (sizeAt < 0) {
        // With no size, styles are taken off the end: {DejaVu Sans bold} leaves two family words.
        // The loop below stops at one, so {bold} is a family called bold.
        familyEnd = n;
        while (familyEnd > 1 && isStyle(e[familyEnd - 1])) --familyEnd;
    }
    f.family = Tcl_GetString(e[0]);
    for (int j = 1; j < familyEnd; ++j) f.family += std::string(" ") + Tcl_GetString(e[j]);
    if (f.family.empty() || f.family.find('\0') != std::string::npos) return bad("the family is empty");
    int i = familyEnd;
    if (sizeAt >= 0) {
        // Tcl reads "Inf" as a number, so finiteness is tested as well as the range.
        if (!std::isfinite(size) || size == 0 || std::fabs(size) > 1000)
            return bad("the size must be a non-zero number of at most 1000");
        f.points = size;
        f.pixels = size > 0 ? size * kPixelsPerPoint : -size;
        i = sizeAt + 1;
    }
    static const char* const styles[] = {"bold", "italic", "normal", "roman", "underline", "overstrike", nullptr};
    // Later styles override earlier ones, so "bold normal" ends up not bold. The words underline
    // and overstrike are accepted but change nothing in the description. A second number after the
    // size is refused here as an unknown style.
    for (; i < n; ++i) {
        int k;
        if (Tcl_GetIndexFromObjStruct(interp, e[i], styles, sizeof(char*), "font style", TCL_EXACT, &k) != TCL_OK)
            return recode(interp, {"FONT"}), false;
        if (k == 0) f.bold = true;
        else if (k == 1) f.italic = true;
        else if (k == 2) f.bold = false;
        else if (k == 3) f.italic = false;
    }
    out = f;
    if (o->typePtr && o->typePtr->freeIntRepProc) o->typePtr->freeIntRepProc(o);
    o->internalRep.twoPtrValue.ptr1 = new FontDescription(f);
    o->typePtr = &kFontType;
    return true;
}

// CanvasOptions - SVG path data, kept in its value
// ----------------------------------------------------------------------------

namespace {

using Steps = std::vector<VellumStep>;
// As with fonts, each value owns its own vector of steps, and dupPath copies the whole vector.
void freePath(Tcl_Obj* o) { delete static_cast<Steps*>(o->internalRep.twoPtrValue.ptr1); }
void dupPath(Tcl_Obj* src, Tcl_Obj* dst);
const Tcl_ObjType kPathType = {"vellumkit-path", &freePath, &dupPath, nullptr, nullptr};
void dupPath(Tcl_Obj* src, Tcl_Obj* dst) {
    dst->internalRep.twoPtrValue.ptr1 = new Steps(*static_cast<Steps*>(src->internalRep.twoPtrValue.ptr1));
    dst->typePtr = &kPathType;
}

}  // namespace

// Parses the path once and keeps the steps in the value, so drawing the same path value again
// costs a copy but no parsing. `out` is assigned only on success.
bool pathValue(Tcl_Interp* interp, Tcl_Obj* o, std::vector<VellumStep>& out) {
    if (o->typePtr == &kPathType) {
        out = *static_cast<Steps*>(o->internalRep.twoPtrValue.ptr1);
        return true;
    }
    int len;
    const char* data = Tcl_GetStringFromObj(o, &len);
    VellumPathError err{0, nullptr};
    // Room for 64 steps spares short paths a second parse. The parser returns the number of steps
    // the path has even when they do not fit: for 100 steps the first call returns 100, and the
    // second fills a vector of that size.
    Steps steps(64);
    int n = api().parseSvgPath(data, unsigned(len), steps.data(), unsigned(steps.size()), &err);
    if (n > int(steps.size())) {
        steps.resize(std::size_t(n));
        n = api().parseSvgPath(data, unsigned(len), steps.data(), unsigned(steps.size()), &err);
    }
    if (n < 0) {
        fail(interp,
             Tcl_ObjPrintf("bad path data \"%s\": expected %s at offset %u", data, err.expected, err.offset),
             {"PATH"});
        return false;
    }
    // Cuts off the unused room: a path of 3 steps would otherwise carry 61 blank ones.
    steps.resize(std::size_t(n));
    // The copy for the caller must be made before the vector is moved into the value below.
    out = steps;
    if (o->typePtr && o->typePtr->freeIntRepProc) o->typePtr->freeIntRepProc(o);
    o->internalRep.twoPtrValue.ptr1 = new Steps(std::move(steps));
    o->typePtr = &kPathType;
    return true;
}

// CanvasOptions - the gradient command
// ----------------------------------------------------------------------------

VellumColor stopColor(const std::vector<std::pair<double, VellumColor>>& stops, double t) {
    // Expects the stops in ascending order, as stopsValue leaves them. Positions before the first
    // stop or after the last take that stop's colour.
    if (stops.empty()) return {0, 0, 0, 0};
    if (t <= stops.front().first) return stops.front().second;
    for (std::size_t i = 1; i < stops.size(); ++i) {
        // Finds the first stop at or beyond t. Two stops at the same offset make a hard edge: with
        // red and then blue both at 0.5, t = 0.5 gives red, and anything above starts from blue.
        if (t > stops[i].first) continue;
        double a = stops[i - 1].first, b = stops[i].first;
        double w = b > a ? (t - a) / (b - a) : 1.0;
        const VellumColor &p = stops[i - 1].second, &q = stops[i].second;
        // Rounded half away from zero, as lround rounds: the value lies in
        // 0 ... 255, and its fraction (v less its integer part) is exact.
        auto mix = [w](std::uint8_t x, std::uint8_t y) {
            // Halfway from 0 to 255 this is 127.5, which the next lines turn into 128.
            double v = x + (y - x) * w;
            long whole = long(v);
            return std::uint8_t(whole + (v - double(whole) >= 0.5 ? 1 : 0));
        };
        return {mix(p.r, q.r), mix(p.g, q.g), mix(p.b, q.b), mix(p.a, q.a)};
    }
    return stops.back().second;
}

namespace {

// The numbers index kGradientOptions, the `values` of gradientCreate and the defaults in
// gradientCget, so a new option must go in the same place in all of them, before GOptionCount.
enum GradientOption { GType, GFrom, GTo, GCenter, GRadius, GFocus, GAngle, GStops, GSpread, GOptionCount };
const char* const kGradientOptions[] = {"-type",  "-from",  "-to",    "-center", "-radius",
                                        "-focus", "-angle", "-stops", "-spread", nullptr};
// An index found in this table is used directly in kGradientKinds below; kSpreads and
// kSpreadValues are paired in the same way. Each pair must keep the same order.
const char* const kGradientTypes[] = {"linear", "radial", "conic", nullptr};
const int kGradientKinds[] = {VELLUM_GRADIENT_LINEAR, VELLUM_GRADIENT_RADIAL, VELLUM_GRADIENT_CONIC};
const char* const kSpreads[] = {"pad", "repeat", "reflect", nullptr};
const int kSpreadValues[] = {VELLUM_SPREAD_PAD, VELLUM_SPREAD_REPEAT, VELLUM_SPREAD_REFLECT};

// Reads a point given as one value {x y}, unlike the function of the same name above, which takes
// x and y as separate words.
bool pointValue(Tcl_Interp* interp, Tcl_Obj* o, double* xy) {
    int n;
    Tcl_Obj** e;
    if (Tcl_ListObjGetElements(nullptr, o, &n, &e) != TCL_OK || n != 2 ||
        Tcl_GetDoubleFromObj(nullptr, e[0], &xy[0]) != TCL_OK || Tcl_GetDoubleFromObj(nullptr, e[1], &xy[1]) != TCL_OK ||
        !std::isfinite(xy[0]) || !std::isfinite(xy[1])) {
        fail(interp, Tcl_ObjPrintf("expected point {x y} but got \"%s\"", Tcl_GetString(o)), {"VALUE"});
        return false;
    }
    return true;
}

// Appends to `out`, so the caller empties it first. One pair is enough and gives a single flat
// colour.
bool stopsValue(Tcl_Interp* interp, Tcl_Obj* o, std::vector<std::pair<double, VellumColor>>& out) {
    int n;
    Tcl_Obj** e;
    if (Tcl_ListObjGetElements(nullptr, o, &n, &e) != TCL_OK || n < 2 || n % 2) {
        fail(interp,
             Tcl_ObjPrintf("bad stops \"%s\": must be a list {offset colour ?offset colour ...?}", Tcl_GetString(o)),
             {"VALUE"});
        return false;
    }
    // Offsets of 0.2, 0.7 and 0.5 are stored as 0.2, 0.7 and 0.7, which keeps the ascending order
    // stopColor depends on.
    double last = 0.0;
    for (int i = 0; i < n; i += 2) {
        double t;
        if (!numberValue(interp, e[i], 0.0, 1.0, t)) return false;
        VellumColor c;
        if (!readColour(interp, e[i + 1], c)) return false;
        // An offset below the one before it is taken as that one (as SVG does).
        t = std::max(t, last);
        last = t;
        out.emplace_back(t, c);
    }
    return true;
}

}  // namespace

/*
 *----------------------------------------------------------------------
 *
 * gradientCreate --
 *
 *	vellumkit::gradient create name ?-type linear|radial|conic?
 *	    ?-from {x y}? ?-to {x y}? ?-center {x y}? ?-radius r?
 *	    ?-focus {x y}? ?-angle degrees? ?-stops {t colour ...}?
 *	    ?-spread pad|repeat|reflect?
 *
 * Results:
 *	The name. A name that is a colour is refused (it could never be
 *	painted with); an existing gradient of the name is replaced.
 *
 * Side effects:
 *	Paints naming it draw with its table from now on.
 *
 *----------------------------------------------------------------------
 */
Code gradientCreate(Tcl_Interp* interp, Tcl_Obj* name, frame::Words<> options) {
    Tcl_Obj* values[GOptionCount];
    // Options come in pairs, so an odd count means the last word has no partner. It is looked up
    // first, so that a misspelt option is reported as unknown and not as lacking a value.
    if (options.objc % 2) {
        // A last option without its value, or an unknown one.
        Tcl_Obj* lastWord = options.objv[options.objc - 1];
        int k;
        if (Tcl_GetIndexFromObjStruct(interp, lastWord, kGradientOptions, sizeof(char*), "option", TCL_EXACT, &k) !=
            TCL_OK)
            return recode(interp, {"OPTION"});
        return fail(interp, Tcl_ObjPrintf("value for \"%s\" missing", Tcl_GetString(lastWord)), {"OPTION"});
    }
    for (Tcl_Obj*& v : values) v = nullptr;
    for (int i = 0; i < options.objc; i += 2) {
        int k;
        if (Tcl_GetIndexFromObjStruct(interp, options.objv[i], kGradientOptions, sizeof(char*), "option", TCL_EXACT,
                                      &k) != TCL_OK)
            return recode(interp, {"OPTION"});
        // An option given twice keeps its last value.
        values[k] = options.objv[i + 1];
    }
    VellumColor probe;
    // The empty name is refused as well, since paintValue reads empty text as no paint.
    const char* text = Tcl_GetString(name);
    if (!*text || parseColor(text, probe))
        return fail(interp, Tcl_ObjPrintf("bad gradient name \"%s\": it must not be a colour", text), {"VALUE"});
    // The new gradient is built apart and enters the table only after all options have been read.
    // A failed create therefore leaves an existing gradient of the name as it was, and the early
    // returns free this one.
    auto g = std::make_unique<Gradient>();
    int type = 0;
    if (values[GType] && !wordValue(interp, values[GType], kGradientTypes, "type", type)) return TCL_ERROR;
    int spread = 0;
    if (values[GSpread] && !wordValue(interp, values[GSpread], kSpreads, "spread", spread)) return TCL_ERROR;
    // These defaults appear again as text in gradientCget, and so do the stops below; a change
    // here must be made there too.
    double from[2] = {0, 0}, to[2] = {100, 0}, center[2] = {0, 0}, radius = 100, focus[2] = {0, 0}, angle = 0;
    if (values[GFrom] && !pointValue(interp, values[GFrom], from)) return TCL_ERROR;
    if (values[GTo] && !pointValue(interp, values[GTo], to)) return TCL_ERROR;
    if (values[GCenter] && !pointValue(interp, values[GCenter], center)) return TCL_ERROR;
    if (values[GRadius] && !numberValue(interp, values[GRadius], 0.0, HUGE_VAL, radius)) return TCL_ERROR;
    if (values[GFocus] && !pointValue(interp, values[GFocus], focus)) return TCL_ERROR;
    if (values[GAngle] && !numberValue(interp, values[GAngle], -HUGE_VAL, HUGE_VAL, angle)) return TCL_ERROR;
    std::vector<std::pair<double, VellumColor>> stops{{0.0, {0, 0, 0, 255}}, {1.0, {255, 255, 255, 255}}};
    if (values[GStops]) {
        stops.clear();
        if (!stopsValue(interp, values[GStops], stops)) return TCL_ERROR;
    }
    g->kind = kGradientKinds[type];
    g->spread = kSpreadValues[spread];
    if (g->kind == VELLUM_GRADIENT_LINEAR) {
        // The geometry depends on the kind: start and end points for linear; centre, radius and
        // focal point for radial; centre and angle for conic.
        g->geometry[0] = from[0], g->geometry[1] = from[1], g->geometry[2] = to[0], g->geometry[3] = to[1];
    } else if (g->kind == VELLUM_GRADIENT_RADIAL) {
        // Without -focus the focal point is the centre.
        if (!values[GFocus]) focus[0] = center[0], focus[1] = center[1];
        // A -focus equal to the centre counts as no focus, so setGradientPaint can still choose
        // setGradient for it.
        g->focused = focus[0] != center[0] || focus[1] != center[1];
        g->geometry[0] = center[0], g->geometry[1] = center[1], g->geometry[2] = radius;
        g->geometry[3] = focus[0], g->geometry[4] = focus[1];
    } else {
        // The remainder keeps the sign of the angle: 450 becomes 90 and -450 becomes -90.
        g->geometry[0] = center[0], g->geometry[1] = center[1], g->geometry[2] = std::fmod(angle, 360.0);
    }
    // Dividing by 255 puts entry 0 exactly at offset 0 and entry 255 exactly at offset 1, so both
    // end colours are in the table.
    for (int i = 0; i < 256; ++i) g->table[i] = stopColor(stops, i / 255.0);
    // Only options actually given are recorded, each once, which lets gradientCget tell a given
    // value from a default.
    Tcl_Obj* all = Tcl_NewListObj(0, nullptr);
    for (int k = 0; k < GOptionCount; ++k)
        if (values[k]) {
            Tcl_ListObjAppendElement(nullptr, all, Tcl_NewStringObj(kGradientOptions[k], -1));
            Tcl_ListObjAppendElement(nullptr, all, values[k]);
        }
    g->options = all;
    // This reference goes with the gradient into the table, whether by the copy in place or by the
    // new entry. It is dropped when the gradient is replaced, destroyed or deleted with the
    // interpreter.
    Tcl_IncrRefCount(all);
    Gradients& gs = gradients(interp);
    auto i = gs.find(text);
    if (i != gs.end()) {
        // Replaced in place: paints already read keep pointing at it.
        Tcl_DecrRefCount(i->second->options);
        *i->second = *g;
    } else {
        gs[text] = g.release();
    }
    Tcl_SetObjResult(interp, name);
    return TCL_OK;
}

Code gradientDestroy(Tcl_Interp* interp, Tcl_Obj* name) {
    Gradients& gs = gradients(interp);
    auto i = gs.find(Tcl_GetString(name));
    if (i == gs.end())
        return fail(interp, Tcl_ObjPrintf("gradient \"%s\" does not exist", Tcl_GetString(name)), {"GRADIENT"});
    // Paint values that named it read it again from the name: none keeps
    // the address (paintValue finds gradients on each call).
    Tcl_DecrRefCount(i->second->options);
    delete i->second;
    gs.erase(i);
    return TCL_OK;
}

Code gradientNames(Tcl_Interp* interp) {
    Tcl_Obj* l = Tcl_NewListObj(0, nullptr);
    // The table is a std::map, so the names come out sorted and not in order of creation.
    for (auto& [name, g] : gradients(interp)) Tcl_ListObjAppendElement(nullptr, l, Tcl_NewStringObj(name.c_str(), -1));
    Tcl_SetObjResult(interp, l);
    return TCL_OK;
}

// Answers with the value as it was given to gradientCreate, not with the converted one: an angle
// of 450 reads back as 450 although the geometry holds 90. Options that were not given answer with
// their default.
Code gradientCget(Tcl_Interp* interp, Tcl_Obj* name, Tcl_Obj* option) {
    const Gradient* g = findGradient(interp, Tcl_GetString(name));
    if (!g) return fail(interp, Tcl_ObjPrintf("gradient \"%s\" does not exist", Tcl_GetString(name)), {"GRADIENT"});
    int k;
    if (Tcl_GetIndexFromObjStruct(interp, option, kGradientOptions, sizeof(char*), "option", TCL_EXACT, &k) != TCL_OK)
        return recode(interp, {"OPTION"});
    int n;
    Tcl_Obj** e;
    Tcl_ListObjGetElements(nullptr, g->options, &n, &e);
    for (int i = 0; i < n; i += 2)
        if (std::strcmp(Tcl_GetString(e[i]), kGradientOptions[k]) == 0) {
            Tcl_SetObjResult(interp, e[i + 1]);
            return TCL_OK;
        }
    // The focus is the centre unless given.
    if (k == GFocus) return gradientCget(interp, name, Tcl_NewStringObj("-center", -1));
    // Indexed by GradientOption. The entry for -focus is a placeholder that is not reached, as the
    // line above has already answered for it.
    static const char* const defaults[] = {"linear", "0 0", "100 0", "0 0", "100", "", "0", "0 black 1 white", "pad"};
    Tcl_SetObjResult(interp, Tcl_NewStringObj(defaults[k], -1));
    return TCL_OK;
}

// The colours come from `table` and not from g.table, so a caller can paint the same geometry with
// a changed set of colours. `line` is passed on to the library as it is.
void setGradientPaint(VellumDrawing* o, int line, const Gradient& g, const VellumColor* table) {
    // Linear and radial gradients that pad, without a focus of their own,
    // take the engine's integer spans; the others its mapped ones.
    if (g.kind != VELLUM_GRADIENT_CONIC && g.spread == VELLUM_SPREAD_PAD && !g.focused)
        api().setGradient(o, line, g.kind, g.geometry, table);
    else
        api().setGradientSpread(o, line, g.kind, g.geometry, g.spread, table);
}

}  // namespace kit
