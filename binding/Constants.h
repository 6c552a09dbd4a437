// The constant table: full constant names ("Agg::BlendSrcOver") to integers.
// One per library, filled at load time, read by the enum conversion.
#pragma once

#include <tcl.h>

namespace frame {

struct Constant {
    const char* name;  ///< full name without leading colons
    int value;
};

/// Enters each constant in the table (once per process) and sets its
/// namespace variable in `interp`, in the order given.
void registerConstants(Tcl_Interp* interp, const Constant* begin, const Constant* end);
/// Looks a full name up; false when it is not registered.
bool lookupConstant(const char* name, int* value);

}  // namespace frame
