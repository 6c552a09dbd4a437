// AggKit - Shapes
#include "engine/AggKit.h"

namespace vellum {}  // namespace vellum
