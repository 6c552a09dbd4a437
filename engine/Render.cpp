// AggKit - Render
#include "engine/AggKit.h"

namespace vellum {}  // namespace vellum
