#include "engine/color/Color.h"

#include <cmath>

namespace vellum {
namespace {

struct SrgbTable {
    std::uint8_t v[256];
    SrgbTable() {
        for (int i = 0; i < 256; ++i) {
            double x = i / 255.0;
            double l = x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
            v[i] = static_cast<std::uint8_t>(std::floor(255.0 * l + 0.5));
        }
    }
};

// Computed once, when the library is loaded.
const SrgbTable table;

}  // namespace

const std::uint8_t* srgbToLinearTable() { return table.v; }

}  // namespace vellum
