// AggKit - Path rendering and compositing
#include "engine/AggKit.h"

namespace vellum {

void AggKit::drawPath(DrawPathFlag) {}

}  // namespace vellum
