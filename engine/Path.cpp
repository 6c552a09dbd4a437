// AggKit - Path
#include "engine/AggKit.h"

namespace vellum {}  // namespace vellum
