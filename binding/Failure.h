// Why a conversion failed. Converters return one of these constants (or
// nullptr for success) and never write a message: the reporter does.
#pragma once

namespace frame {

struct Failure {
    enum Kind : unsigned char {
        Classed,   ///< "<class> in method 'M', argument N of type 'T'"
        NullRef,   ///< "ValueError invalid null reference in method ..."
        Dangling,  ///< "ValueError dangling or unknown pointer in method ..."
        TooSmall,  ///< "ValueError buffer too small in method ..."
        Foreign,   ///< "ValueError object belongs to another thread in method ..."
        Heading,   ///< "<heading> <text>", error code {SWIG <heading>}
        Plain,     ///< the message `text` alone (the utility library's own errors); a
                   ///< command's own Reporter may word it otherwise (the companion's
                   ///< fill in the argument for "%s" and take `heading` as the code)
        Interp,    ///< the interpreter already holds its own error
    };
    Kind kind;
    int code;  ///< error class code: -1 generic ... -12 (classed kinds)
    const char* heading = nullptr;
    const char* text = nullptr;
};

inline constexpr Failure kTypeError{Failure::Classed, -5};
inline constexpr Failure kOverflowError{Failure::Classed, -7};
inline constexpr Failure kValueError{Failure::Classed, -9};
inline constexpr Failure kNullRef{Failure::NullRef, -9};
inline constexpr Failure kDangling{Failure::Dangling, -9};
inline constexpr Failure kTooSmall{Failure::TooSmall, -9};
inline constexpr Failure kForeign{Failure::Foreign, -9};
inline constexpr Failure kInterpError{Failure::Interp, 0};

/// The class name of an error code: -1 is reported as "TypeError".
const char* errorClassName(int code);

}  // namespace frame
