// AggKit - Paint
#include "engine/AggKit.h"

namespace vellum {}  // namespace vellum
