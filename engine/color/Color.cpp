#include "engine/color/Color.h"

#include "agg_gamma_lut.h"

namespace vellum {
namespace {

/// AGG's sRGB-to-linear table for 8-bit linear values (entry i rounds
/// 255 * L(i / 255) to the nearest byte), with its entries in reach.
struct SrgbTable : agg::sRGB_lut<agg::int8u> {
    const std::uint8_t* entries() const { return m_dir_table; }
};

// Computed once, when the library is loaded.
const SrgbTable table;

}  // namespace

const std::uint8_t* srgbToLinearTable() { return table.entries(); }

}  // namespace vellum
