// The companion package - drawing surfaces: objects that own their pixels
// and a drawing object, drawn on with Tk canvas options (the forms of
// vellumkit::surface, vellumkit::path and vellumkit::font)
#pragma once

#include "vellumkit/Kit.h"

namespace kit {

Code surfaceCreate(Tcl_Interp* interp, Tcl_Obj* name, frame::Words<> options);
Code surfaceNew(Tcl_Interp* interp, frame::Words<> options);

Code pathBbox(Tcl_Interp* interp, Tcl_Obj* data, frame::Words<2> options);
Code pathContains(Tcl_Interp* interp, Tcl_Obj* data, Tcl_Obj* x, Tcl_Obj* y, frame::Words<4> options);
Code pathLength(Tcl_Interp* interp, Tcl_Obj* data);

Code fontMetrics(Tcl_Interp* interp, Tcl_Obj* font);
Code fontActual(Tcl_Interp* interp, Tcl_Obj* font);

}  // namespace kit

// Surface - the object command's methods
// ----------------------------------------------------------------------------

namespace kit {

struct Surface;

/// A method of a surface's object command: its word and declaration, and
/// the forms its next word may choose (`clip path`, `pixels set`); a table
/// of them ends with an entry without a word. With `formWhat` ("clip form")
/// every call of three words or more names a form; without, a word that is
/// no form's runs the method's own declaration.
struct SurfaceMethod {
    const char* word;
    frame::Command command;
    const SurfaceMethod* forms = nullptr;
    const char* formWhat = nullptr;
};
/// The methods, in the order of their words (VellumkitTable.cpp).
extern const SurfaceMethod surfaceMethods[];

/// A surface method declared on the frame with the method reporter.
template <class V>
constexpr SurfaceMethod surfaceMethod(const char* word, V v, const SurfaceMethod* forms = nullptr,
                                      const char* formWhat = nullptr) {
    return SurfaceMethod{word, frame::Command{word, nullptr, {v}, 1, &methodReporter}, forms, formWhat};
}

// Each method's first parameter is the surface (word 1, the method word's
// place), as the object command found it.
Code surfaceAgg(Tcl_Interp* interp, Surface* s);
Code surfaceArc(Tcl_Interp* interp, Surface* s, frame::Words<> args);
Code surfaceBlur(Tcl_Interp* interp, Surface* s, Tcl_Obj* radius, Maybe option, Maybe region);
Code surfaceCget(Tcl_Interp* interp, Surface* s, Tcl_Obj* option);
Code surfaceClear(Tcl_Interp* interp, Surface* s, Maybe colour);
Code surfaceClip(Tcl_Interp* interp, Surface* s, Tcl_Obj* form, frame::Words<> args);
Code surfaceClipPath(Tcl_Interp* interp, Surface* s, Tcl_Obj* form, Tcl_Obj* data, Maybe option, Maybe rule);
Code surfaceClipRectangle(Tcl_Interp* interp, Surface* s, Tcl_Obj* form, Tcl_Obj* x1, Tcl_Obj* y1, Tcl_Obj* x2,
                          Tcl_Obj* y2);
Code surfaceClipReset(Tcl_Interp* interp, Surface* s, Tcl_Obj* form);
Code surfaceConfigure(Tcl_Interp* interp, Surface* s, frame::Words<> args);
Code surfaceDestroy(Tcl_Interp* interp, Surface* s);
Code surfaceGet(Tcl_Interp* interp, Surface* s, Tcl_Obj* x, Tcl_Obj* y);
Code surfaceImage(Tcl_Interp* interp, Surface* s, Tcl_Obj* source, Tcl_Obj* x, Tcl_Obj* y, frame::Words<> options);
Code surfaceLine(Tcl_Interp* interp, Surface* s, frame::Words<> args);
Code surfaceMeasure(Tcl_Interp* interp, Surface* s, Tcl_Obj* text, Maybe option, Maybe font);
Code surfaceOval(Tcl_Interp* interp, Surface* s, frame::Words<> args);
Code surfacePath(Tcl_Interp* interp, Surface* s, Tcl_Obj* data, frame::Words<> options);
Code surfacePhoto(Tcl_Interp* interp, Surface* s, Tcl_Obj* name, Maybe x, Maybe y);
Code surfacePixels(Tcl_Interp* interp, Surface* s, Maybe option, Maybe region);
Code surfacePixelsSet(Tcl_Interp* interp, Surface* s, Tcl_Obj* set, Tcl_Obj* data, Maybe option, Maybe region);
Code surfacePolygon(Tcl_Interp* interp, Surface* s, frame::Words<> args);
Code surfaceRead(Tcl_Interp* interp, Surface* s, Tcl_Obj* file, Maybe x, Maybe y);
Code surfaceRectangle(Tcl_Interp* interp, Surface* s, frame::Words<> args);
Code surfaceRestore(Tcl_Interp* interp, Surface* s);
Code surfaceRotate(Tcl_Interp* interp, Surface* s, Tcl_Obj* degrees, Maybe cx, Maybe cy);
Code surfaceSave(Tcl_Interp* interp, Surface* s);
Code surfaceScale(Tcl_Interp* interp, Surface* s, Number sx, OptNumber sy);
Code surfaceText(Tcl_Interp* interp, Surface* s, Tcl_Obj* x, Tcl_Obj* y, Tcl_Obj* text, frame::Words<> options);
Code surfaceTransform(Tcl_Interp* interp, Surface* s, frame::Words<6> matrix);
Code surfaceTranslate(Tcl_Interp* interp, Surface* s, Number dx, Number dy);
Code surfaceWrite(Tcl_Interp* interp, Surface* s, Tcl_Obj* file, frame::Words<> options);

}  // namespace kit

namespace frame {

/// The surface a method runs on: the one its object command found.
template <>
struct Caster<kit::Surface*> : CasterBase<kit::Surface*> {
    static constexpr const char* name = "surface";
    static const Failure* load(Call& c, Tcl_Obj*, kit::Surface*& v) {
        v = static_cast<kit::Surface*>(c.self.object);
        return v ? nullptr : &kNullRef;
    }
};

}  // namespace frame
