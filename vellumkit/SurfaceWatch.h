// The companion package - what other parts of the companion (the image
// type) may ask of a surface: its pixels, and word of their changes.
#pragma once

#include <cstdint>

#include <tcl.h>

namespace kit {

struct Surface;

/// Told at an idle moment after pixels of the surface changed: the changed
/// box (inclusive bounds) and the surface's size; `gone` when the surface is
/// being destroyed (its pixels are then none, and the watch has ended:
/// unwatchSurface is not to be called after it).
using SurfaceWatcher = void (*)(void* ctx, int x1, int y1, int x2, int y2, int width, int height, bool gone);

/// The surface whose object command `name` names, or null (no error set).
Surface* findSurface(Tcl_Interp* interp, Tcl_Obj* name);
/// Starts telling `fn(ctx, ...)` of the surface's changes; the surface stays
/// allocated (Tcl_Preserve) until unwatchSurface.
void watchSurface(Surface* s, SurfaceWatcher fn, void* ctx);
void unwatchSurface(Surface* s, void* ctx);
/// The pixels (premultiplied BGRA rows, 4 * width bytes apart) and size;
/// false when the surface has none (or is gone).
bool surfacePixels(Surface* s, const std::uint8_t*& pixels, int& width, int& height);

}  // namespace kit
