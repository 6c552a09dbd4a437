// AggPixmap: a non-owning view of 32-bit pixel memory.
#pragma once

#include <cstdint>

namespace vellum {

struct AggPixmap {
    std::uint8_t* buffer = nullptr;    ///< start of the memory
    std::uint8_t* firstRow = nullptr;  ///< start of row 0
    unsigned width = 0;
    unsigned height = 0;
    int stride = 0;  ///< negative when the rows lie bottom-up in memory
};

}  // namespace vellum
