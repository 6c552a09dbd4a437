// The words object and class commands understand besides methods and
// options, each written once: the object commands read them, and the
// pointer reader asks a command for its object with `NAME cget -this`.
#pragma once

namespace frame::words {

inline constexpr char cget[] = "cget";
inline constexpr char configure[] = "configure";
inline constexpr char acquire[] = "-acquire";
inline constexpr char disown[] = "-disown";
inline constexpr char remove[] = "-delete";
inline constexpr char self[] = "-this";
inline constexpr char owned[] = "-thisown";
inline constexpr char args[] = "-args";

}  // namespace frame::words
