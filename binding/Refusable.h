// A result that an operation may withhold: it either hands back its value
// or refuses its converted arguments, as a `Refusal` does.
//
//     Refusable<NewObject<AggPixmap>> f(Buffer buf, ...) { ... return {{}, {&kTooSmall, 1}}; }
#pragma once

#include "binding/Convert.h"

namespace frame {

template <class T>
struct Refusable {
    T value{};
    Refusal refusal{};
};

/// Reports the refusal when there is one, else sets the value's result.
template <class T>
struct Result<Refusable<T>> {
    static int set(Call& c, Refusable<T> r) {
        if (r.refusal.failure) return Result<Refusal>::set(c, r.refusal);
        return Result<T>::set(c, r.value);
    }
};

}  // namespace frame
