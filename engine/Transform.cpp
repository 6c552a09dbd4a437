// AggKit - Transform
#include "engine/AggKit.h"

namespace vellum {}  // namespace vellum
