// The binding frame: commands declared once, conversions chosen by the
// native operation's parameter types.
//
// A command is a list of variants (one unless overloaded). A variant is made
// by `def` from a usage string and a native operation; the operation's
// parameter types pick one Caster each, its return type picks the Result.
// The frame checks the number of words, converts the arguments left to right
// and stops at the first failure, calls the operation and sets the result.
//
//     def<&lumoFreeBuffer>("o:lumo::free_buffer ptr ")
//     method<Vellum, &AggKit::width>("o:Agg::Agg_width self ")
#pragma once

#include <cstddef>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <tcl.h>

#include "binding/Failure.h"

namespace frame {

struct Command;
struct Variant;
struct ClassInfo;
struct TypeInfo;

/// Word 1 of a call from an object command: the object's pointer string,
/// read in place of the method word that Tcl gave there, and the object
/// itself when the object command has just found it live in the ledger.
struct SelfWord {
    Tcl_Obj* word = nullptr;
    void* object = nullptr;
    const TypeInfo* type = nullptr;
};

/// One invocation: the words as Tcl gave them (word 1 is the object for a
/// method, whichever way it was reached: see SelfWord) and the declaration
/// being run.
struct Call {
    Call(Tcl_Interp* i, int n, Tcl_Obj* const* words, const Command* cmd, const Variant* v, SelfWord s)
        : interp(i), objc(n), objv(words), command(cmd), variant(v), ranScript(false), self(s) {}

    Tcl_Interp* interp;
    int objc;
    Tcl_Obj* const* objv;
    const Command* command;
    const Variant* variant;
    bool ranScript;  ///< a script ran during conversion (object-name lookup)
    SelfWord self{}; ///< what word 1 is known to name, if anything
    /// The numbers of a list argument, for the length of the call, when
    /// they are too many to be held in the argument itself.
    std::vector<double> numbers{};
};

/// An operation that checks its converted arguments together returns this:
/// no failure, or the failure and the argument it belongs to (1-based).
struct Refusal {
    const Failure* failure = nullptr;
    int argument = 0;
};

/// The result of an operation that set the interpreter's result itself.
struct TclCode {
    int code;
};

template <class P, class = void>
struct Caster;  // one per parameter type, see Convert.h
template <class R, class = void>
struct Result;  // one per result type, see Convert.h

// Frame - Declarations
// ----------------------------------------------------------------------------

struct Variant {
    const char* usage;      ///< "ooooo:Agg::Agg_line self x1 y1 x2 y2 "
    int words;              ///< Tcl arguments after the command word
    int required;           ///< the ones before "|"
    int (*run)(Call&);      ///< convert, call, set the result
    bool (*probe)(Call&);   ///< the overload probe
    const char* const* types;  ///< the type text of each native parameter
};

struct Command {
    const char* word = nullptr;   ///< method or attribute name, for object commands
    const char* proto = nullptr;  ///< prototype head in overload messages ("Vellum::attach")
    Variant variants[5]{};  // font has five forms
    int count = 0;

    /// The command's full name, "Agg::Agg_line", from the usage text.
    std::string_view tclName() const;
    /// The name messages use, "Agg_line".
    std::string_view methodName() const;
};

/// A `cget`/`configure` option with its getter and setter commands.
struct Attribute {
    const char* option;  ///< "-linewidth"
    Command get;
    Command set;
};

/// The Tcl command procedure of every declared command (client data: the Command).
int commandProc(ClientData cd, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]);
/// Runs a command on the given words; `self`, when given, is what word 1
/// is known to name.
int dispatch(Tcl_Interp* interp, const Command& cmd, int objc, Tcl_Obj* const objv[], SelfWord self = {});
/// Sets the error of a failed conversion of native parameter `param` (0-based).
int report(Call& c, const Failure& f, int param);
/// Sets the error of an operation that ended with a C++ exception; called
/// from a catch block, where it finds the exception itself. See Report.cpp.
int reportException(Call& c) noexcept;
/// The same for a dispatcher with no declaration at hand: the command word
/// names it.
int reportException(Tcl_Interp* interp, Tcl_Obj* command) noexcept;

// Frame - Building variants from native operations
// ----------------------------------------------------------------------------

namespace detail {

constexpr int countLetters(const char* u, bool stopAtBar) {
    int n = 0;
    for (; *u && *u != ':'; ++u) {
        if (*u == '|') {
            if (stopAtBar) return n;
            continue;
        }
        ++n;
    }
    return n;
}

template <class... P>
inline constexpr const char* typeTexts[] = {Caster<P>::name..., nullptr};

/// The Tcl word that native parameter I reads (word 1 is the first argument).
template <class Tuple, std::size_t I>
constexpr int wordOf() {
    return []<std::size_t... J>(std::index_sequence<J...>) {
        return 1 + (0 + ... + (Caster<std::tuple_element_t<J, Tuple>>::consumesWord ? 1 : 0));
    }(std::make_index_sequence<I>{});
}

template <class... P>
struct Params {
    using Tuple = std::tuple<P...>;
    using Values = std::tuple<typename Caster<P>::Value...>;

    template <std::size_t I>
    static Tcl_Obj* word(Call& c) {
        constexpr int w = wordOf<Tuple, I>();
        if constexpr (w == 1)
            if (c.self.word) return c.self.word;
        return w < c.objc ? c.objv[w] : nullptr;
    }

    /// Converts left to right; the index of the first failure, or -1.
    static int convert(Call& c, Values& v, const Failure*& f) {
        int failed = -1;
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            (void)((f = Caster<P>::load(c, word<I>(c), std::get<I>(v)), f ? (failed = int(I), false) : true) && ...);
        }(std::index_sequence_for<P...>{});
        return failed;
    }

    /// After a script ran during conversion, objects converted before it may
    /// have been destroyed: look at them again.
    static int recheck(Call& c, Values& v, const Failure*& f) {
        int failed = -1;
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            (void)((f = Caster<P>::recheck(c, std::get<I>(v)), f ? (failed = int(I), false) : true) && ...);
        }(std::index_sequence_for<P...>{});
        return failed;
    }

    static bool probe(Call& c) {
        return [&]<std::size_t... I>(std::index_sequence<I...>) {
            return (... && (!Caster<P>::consumesWord || Caster<P>::probe(c, word<I>(c))));
        }(std::index_sequence_for<P...>{});
    }

    template <class Fn>
    static auto apply(Fn&& fn, Values& v) {
        return [&]<std::size_t... I>(std::index_sequence<I...>) {
            return fn(Caster<P>::pass(std::get<I>(v))...);
        }(std::index_sequence_for<P...>{});
    }

    static void after(Call& c, Values& v) {
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            (Caster<P>::after(c, std::get<I>(v)), ...);
        }(std::index_sequence_for<P...>{});
    }

    static void hold(Values& v) {
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            (Caster<P>::hold(std::get<I>(v)), ...);
        }(std::index_sequence_for<P...>{});
    }
    static void release(Values& v) {
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            (Caster<P>::release(std::get<I>(v)), ...);
        }(std::index_sequence_for<P...>{});
    }
};

template <class R, class Ps, class Fn>
[[gnu::flatten]] int run(Call& c, Fn&& fn) {
    typename Ps::Values values{};
    const Failure* f = nullptr;
    int failed = Ps::convert(c, values, f);
    if (failed < 0 && c.ranScript) failed = Ps::recheck(c, values, f);
    if (failed >= 0) return report(c, *f, failed);
    // The objects stay for the whole call, also when a script the
    // operation runs deletes them; a void operation leaves the result as
    // such a script left it.
    // No C++ exception leaves here: the command fails with a Tcl error.
    Ps::hold(values);
    int code = TCL_OK;
    try {
        if constexpr (std::is_void_v<R>) {
            Ps::apply(fn, values);
            Ps::after(c, values);
        } else {
            R r = Ps::apply(fn, values);
            code = Result<R>::set(c, r);
            if (code == TCL_OK) Ps::after(c, values);
        }
    } catch (...) {
        code = reportException(c);
    }
    Ps::release(values);
    return code;
}

template <class F>
struct FreeFn;
template <class R, class... A>
struct FreeFn<R (*)(A...)> {
    using Ret = R;
    using Ps = Params<A...>;
};

template <class Self, class F>
struct MemberFn;
template <class Self, class R, class C, class... A>
struct MemberFn<Self, R (C::*)(A...)> {
    using Ret = R;
    using Ps = Params<Self*, A...>;
};
template <class Self, class R, class C, class... A>
struct MemberFn<Self, R (C::*)(A...) const> {
    using Ret = R;
    using Ps = Params<Self*, A...>;
};

template <class Ps>
constexpr const char* const* texts() {
    return []<class... P>(std::tuple<P...>*) { return typeTexts<P...>; }(static_cast<typename Ps::Tuple*>(nullptr));
}

template <class Sig, class Fn>
constexpr Variant variant(const char* usage, Fn runFn) {
    return Variant{usage, countLetters(usage, false), countLetters(usage, true), runFn,
                   &Sig::Ps::probe, texts<typename Sig::Ps>()};
}

}  // namespace detail

/// A variant calling the free function F; its first parameter is argument 1.
template <auto F>
constexpr Variant def(const char* usage) {
    using Sig = detail::FreeFn<decltype(F)>;
    return detail::variant<Sig>(usage, +[](Call& c) {
        return detail::run<typename Sig::Ret, typename Sig::Ps>(c, [](auto&&... a) { return F(a...); });
    });
}

/// A variant calling member F on an object of class Self (argument 1, "self");
/// Self is `const Vellum` where messages name the object 'Vellum const *'.
template <class Self, auto F>
constexpr Variant method(const char* usage) {
    using Sig = detail::MemberFn<Self, decltype(F)>;
    return detail::variant<Sig>(usage, +[](Call& c) {
        return detail::run<typename Sig::Ret, typename Sig::Ps>(
            c, [](auto* self, auto&&... a) { return (self->*F)(a...); });
    });
}

/// A command of one or more variants (overloads are probed in this order).
template <class... V>
constexpr Command command(const char* word, const char* proto, V... v) {
    Command c{word, proto, {v...}, int(sizeof...(V))};
    return c;
}
template <class... V>
constexpr Command command(const char* word, V... v) {
    return command(word, static_cast<const char*>(nullptr), v...);
}

}  // namespace frame
