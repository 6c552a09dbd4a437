// The binding frame: commands declared once, conversions chosen by the
// native operation's parameter types.
//
// A command is a list of variants (one unless overloaded). A variant is made
// by `def` or `method` from a usage string and a native operation; the
// operation's parameter types pick one Caster each, its return type picks
// the Result. The usage string's letters are checked against the parameters
// when the declaration compiles. The frame checks the number of words,
// converts the arguments left to right and stops at the first failure, calls
// the operation and sets the result.
//
//     def<&lumoFreeBuffer>("o:lumo::free_buffer ptr ")
//     method<Vellum, &AggKit::width>("o:Agg::Agg_width self ")
//     method<Vellum, &AggKit::text>("ooooooo:Agg::Agg_text self x y str roundOff dx dy ",
//                                   defaults<false, 0.0, 0.0>)     // four variants
//     attribute<Vellum, "Agg::Agg_", "linewidth", &AggKit::lineWidth, &AggKit::setLineWidth>()
#pragma once

#include <algorithm>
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
struct Reporter;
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

/// One form of a command. The forms a declaration's defaults make share its
/// usage text (only a one-variant command's word count message shows it).
struct Variant {
    const char* usage;      ///< "ooooo:Agg::Agg_line self x1 y1 x2 y2 "
    int words;              ///< Tcl arguments after the command word
    int required;           ///< the ones before "|"
    int (*run)(Call&);      ///< convert, call, set the result
    bool (*probe)(Call&);   ///< the overload probe
    const char* const* types;  ///< the type text of each native parameter
    /// The word the last parameter's words start at when it takes several
    /// (see Words); 0 otherwise.
    int restFrom = 0;
};

/// The most variants a command has (font has five forms).
inline constexpr int kMaxVariants = 5;

struct Command {
    const char* word = nullptr;   ///< method or attribute name, for object commands
    const char* proto = nullptr;  ///< prototype head in overload messages ("Vellum::attach")
    Variant variants[kMaxVariants]{};
    int count = 0;
    /// How the command words its errors; null for the frame's own words.
    const Reporter* reporter = nullptr;
    /// Whether the command may run while paths drawn earlier are still
    /// being painted by the worker pool: it reads no pixels, and writes
    /// them only by drawing paths. Every other command waits for them
    /// first (settleDrawing, binding/Runtime.h).
    bool defers = false;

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

/// A library's own wording of the errors of its commands (the companion's
/// are Tcl's style: `wrong # args: should be "..."`).
struct Reporter {
    /// A wrong number of words; objv as the command got them.
    int (*wrongArgs)(Tcl_Interp* interp, const Command& cmd, int objc, Tcl_Obj* const objv[]);
    /// A failed conversion of native parameter `param` (0-based).
    int (*failure)(Call& c, const Failure& f, int param);
};

/// The Tcl command procedure of every declared command (client data: the Command).
int commandProc(ClientData cd, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]);
/// Runs a command on the given words; `self`, when given, is what word 1
/// is known to name.
int dispatch(Tcl_Interp* interp, const Command& cmd, int objc, Tcl_Obj* const objv[], SelfWord self = {});

// Frame - The reporter (Report.cpp): every message the frame gives a script
// ----------------------------------------------------------------------------

/// Sets the error of a failed conversion of native parameter `param` (0-based).
int report(Call& c, const Failure& f, int param);
/// Sets the error of an operation that ended with a C++ exception; called
/// from a catch block, where it finds the exception itself. See Report.cpp.
int reportException(Call& c) noexcept;
/// The same for a dispatcher with no declaration at hand: the command word
/// names it.
int reportException(Tcl_Interp* interp, Tcl_Obj* command) noexcept;
/// Sets the error of a call of a one-variant command with too few or too
/// many words (no error code):
///     Wrong number of arguments :Agg::Agg_line self x1 y1 x2 y2  argument 2
///     Wrong # args.:Agg::Agg_width self  argument 2
int reportWordCount(Tcl_Interp* interp, const Variant& v, int objc);
/// Sets the error of an overloaded command that no variant fits:
///     Wrong number or type of arguments for overloaded function 'Agg_attach'.
///       Possible C/C++ prototypes are:
///         Vellum::attach(unsigned char *,unsigned int,unsigned int,int)
///         Vellum::attach(AggPixmap &)
int reportOverload(Tcl_Interp* interp, const Command& cmd);

/// The object and class commands' own errors (no error code).
enum class Misuse {
    NoWord,         ///< wrong # args.
    CgetWords,      ///< wrong # args: should be "_obj_ cget _option_"
    UnknownOption,  ///< unknown option -bogus
    MissingValue,   ///< missing value for option -fillcolor
    Foreign,        ///< object _10ab..._p_Vellum belongs to another thread
};
/// Sets the message of `m`; `word` is the option it names (the object's
/// pointer string for Foreign).
int reportMisuse(Tcl_Interp* interp, Misuse m, Tcl_Obj* word = nullptr);
/// Sets "Invalid method. Must be one of: configure cget ...": the `count`
/// words, each once, in their order.
int reportInvalidMethod(Tcl_Interp* interp, const char* const* words, int count);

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
    /// The most words the last parameter takes when it takes several (0
    /// when it takes one or none), and the word they start at.
    static constexpr int restWords = (0 + ... + Caster<P>::restWords);
    static constexpr int restFrom = (0 + ... + (Caster<P>::consumesWord ? 1 : 0));

    /// The Tcl words the parameters read, and the ones of those that must be given.
    static constexpr int words = (0 + ... + (Caster<P>::consumesWord ? 1 : 0));
    static constexpr int required = (0 + ... + (Caster<P>::consumesWord && !Caster<P>::optional ? 1 : 0));
    /// Whether no required word follows an optional one.
    static constexpr bool optionalLast = [] {
        bool seen = false, ordered = true;
        ((seen = seen || Caster<P>::optional, ordered = ordered && (!seen || Caster<P>::optional || !Caster<P>::consumesWord)), ...);
        return ordered;
    }();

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
    static constexpr std::size_t object = 0;  ///< leading parameters no default may stand for
};

template <class Self, class F>
struct MemberFn;
template <class Self, class R, class C, class... A>
struct MemberFn<Self, R (C::*)(A...)> {
    using Ret = R;
    using Ps = Params<Self*, A...>;
    static constexpr std::size_t object = 1;
};
template <class Self, class R, class C, class... A>
struct MemberFn<Self, R (C::*)(A...) const> {
    using Ret = R;
    using Ps = Params<Self*, A...>;
    static constexpr std::size_t object = 1;
};

template <class Ps>
constexpr const char* const* texts() {
    return []<class... P>(std::tuple<P...>*) { return typeTexts<P...>; }(static_cast<typename Ps::Tuple*>(nullptr));
}

// Reached only while checking a declaration at compile time: each makes the
// declaration ill-formed, and the compiler's message names it.
void usage_format_must_be_letters_o_with_at_most_one_bar_then_a_colon();
void usage_letters_differ_from_the_words_the_parameters_read();
void usage_letters_before_the_bar_differ_from_the_required_parameters();

/// A usage string checked against the native parameters Ps when the
/// declaration is compiled: one letter "o" per Tcl word they read, "|"
/// before the first optional one, then ":" and the command name.
template <class Ps>
struct Usage {
    static_assert(Ps::optionalLast, "optional parameters must come last");
    const char* text;

    consteval Usage(const char* u) : text(u) {
        int bars = 0;
        const char* p = u;
        for (; *p == 'o' || *p == '|'; ++p) bars += *p == '|';
        if (*p != ':' || bars > 1) usage_format_must_be_letters_o_with_at_most_one_bar_then_a_colon();
        if (countLetters(u, false) != Ps::words) usage_letters_differ_from_the_words_the_parameters_read();
        if (countLetters(u, true) != Ps::required) usage_letters_before_the_bar_differ_from_the_required_parameters();
    }
};

/// Calls F on converted arguments: a member function on the first of them.
template <auto F>
struct Invoke {
    template <class... X>
    static decltype(auto) call(X&&... x) {
        if constexpr (std::is_member_function_pointer_v<decltype(F)>) return member(x...);
        else return F(x...);
    }
    template <class S, class... X>
    static decltype(auto) member(S* self, X&... x) {
        return (self->*F)(x...);
    }
};

/// The first M of the parameters Ps.
template <class Tuple, std::size_t... I>
Params<std::tuple_element_t<I, Tuple>...> prefixOf(std::index_sequence<I...>);
template <class Ps, std::size_t M>
using Prefix = decltype(prefixOf<typename Ps::Tuple>(std::make_index_sequence<M>{}));

template <class Ps>
inline constexpr std::size_t arity = std::tuple_size_v<typename Ps::Tuple>;

/// The I-th of the values D.
template <std::size_t I, auto First, auto... Rest>
constexpr auto nth() {
    if constexpr (I == 0) return First;
    else return nth<I - 1, Rest...>();
}

/// Runs F with the words of its first M parameters, the last of the defaults
/// D standing in for the parameters after them.
template <class Sig, auto F, std::size_t M, auto... D>
int runForm(Call& c) {
    constexpr std::size_t missing = arity<typename Sig::Ps> - M;
    constexpr std::size_t skip = sizeof...(D) - missing;
    return run<typename Sig::Ret, Prefix<typename Sig::Ps, M>>(c, [](auto&&... a) {
        return [&]<std::size_t... I>(std::index_sequence<I...>) {
            return Invoke<F>::call(a..., nth<skip + I, D...>()...);
        }(std::make_index_sequence<missing>{});
    });
}

/// The variant of F given the words of its first M parameters.
template <class Sig, auto F, std::size_t M, auto... D>
constexpr Variant form(const char* usage) {
    using Ps = Prefix<typename Sig::Ps, M>;
    constexpr int words = Ps::restWords ? Ps::restFrom - 1 + Ps::restWords : Ps::words;
    return Variant{usage, words, Ps::required, &runForm<Sig, F, M, D...>, &Ps::probe, texts<Ps>(),
                   Ps::restWords ? Ps::restFrom : 0};
}

/// Whether each default converts to the parameter it stands for (the last ones).
template <class Ps, auto... D>
constexpr bool defaultsFit() {
    constexpr std::size_t first = arity<Ps> - sizeof...(D);
    return []<std::size_t... K>(std::index_sequence<K...>) {
        return (... && std::is_convertible_v<decltype(nth<K, D...>()),
                                             std::tuple_element_t<first + K, typename Ps::Tuple>>);
    }(std::make_index_sequence<sizeof...(D)>{});
}

}  // namespace detail

/// The values of an operation's last parameters, for calls that leave their
/// words out: `defaults<false, 0>` for `(..., bool roundOff, double dx)`.
/// A number is written as an integer, which converts to its double
/// parameter: clang 14 (the fuzz build's compiler) takes no floating-point
/// template arguments.
template <auto... D>
struct Defaults {};
template <auto... D>
inline constexpr Defaults<D...> defaults{};

/// The variants made from one declaration with defaults: the full form
/// first, then one form per default taken, the shortest last.
template <int N>
struct Forms {
    Variant variants[N];
};

namespace detail {

template <class Sig, auto F, auto... D>
constexpr Forms<int(sizeof...(D)) + 1> forms(const char* usage) {
    using Ps = typename Sig::Ps;
    constexpr bool fewEnough = Sig::object + sizeof...(D) <= arity<Ps>;
    static_assert(fewEnough, "more defaults than parameters");
    if constexpr (fewEnough) {
        static_assert(defaultsFit<Ps, D...>(), "a default does not convert to its parameter");
        return [&]<std::size_t... J>(std::index_sequence<J...>) {
            return Forms<int(sizeof...(D)) + 1>{{form<Sig, F, arity<Ps> - J, D...>(usage)...}};
        }(std::make_index_sequence<sizeof...(D) + 1>{});
    } else {
        return Forms<int(sizeof...(D)) + 1>{};
    }
}

}  // namespace detail

/// A variant calling the free function F; its first parameter is argument 1.
template <auto F>
constexpr Variant def(detail::Usage<typename detail::FreeFn<decltype(F)>::Ps> usage) {
    using Sig = detail::FreeFn<decltype(F)>;
    return detail::form<Sig, F, detail::arity<typename Sig::Ps>>(usage.text);
}
/// The same with defaults for its last parameters (one variant per default taken).
template <auto F, auto... D>
constexpr Forms<int(sizeof...(D)) + 1> def(detail::Usage<typename detail::FreeFn<decltype(F)>::Ps> usage,
                                           Defaults<D...>) {
    return detail::forms<detail::FreeFn<decltype(F)>, F, D...>(usage.text);
}

/// A variant calling member F on an object of class Self (argument 1, "self");
/// Self is `const Vellum` where messages name the object 'Vellum const *'.
template <class Self, auto F>
constexpr Variant method(detail::Usage<typename detail::MemberFn<Self, decltype(F)>::Ps> usage) {
    using Sig = detail::MemberFn<Self, decltype(F)>;
    return detail::form<Sig, F, detail::arity<typename Sig::Ps>>(usage.text);
}
/// The same with defaults for its last parameters:
///     method<Vellum, &Vellum::text>("ooooooo:Agg::Agg_text self x y str roundOff dx dy ",
///                                   defaults<false, 0, 0>)
/// declares the forms of six, five, four and three arguments after self.
template <class Self, auto F, auto... D>
constexpr Forms<int(sizeof...(D)) + 1> method(
    detail::Usage<typename detail::MemberFn<Self, decltype(F)>::Ps> usage, Defaults<D...>) {
    return detail::forms<detail::MemberFn<Self, decltype(F)>, F, D...>(usage.text);
}

namespace detail {

template <class V>
inline constexpr int formCount = 1;
template <int N>
inline constexpr int formCount<Forms<N>> = N;

constexpr void append(Command& c, const Variant& v) { c.variants[c.count++] = v; }
template <int N>
constexpr void append(Command& c, const Forms<N>& f) {
    for (const Variant& v : f.variants) append(c, v);
}

}  // namespace detail

/// A command of one or more variants and forms (overloads are probed in this order).
template <class... V>
constexpr Command command(const char* word, const char* proto, V... v) {
    static_assert((0 + ... + detail::formCount<V>) <= kMaxVariants, "more variants than a Command holds");
    Command c{word, proto, {}, 0};
    (detail::append(c, v), ...);
    return c;
}
template <class... V>
constexpr Command command(const char* word, V... v) {
    return command(word, static_cast<const char*>(nullptr), v...);
}

/// The command, marked as one that may leave paths drawn by the worker pool
/// (Command::defers).
constexpr Command deferring(Command c) {
    c.defers = true;
    return c;
}

// Frame - Attributes
// ----------------------------------------------------------------------------

/// A text fixed at compile time, usable as a template argument.
template <std::size_t N>
struct Text {
    char chars[N]{};
    constexpr Text() = default;
    constexpr Text(const char (&s)[N]) {
        for (std::size_t i = 0; i < N; ++i) chars[i] = s[i];
    }
    static constexpr std::size_t length = N - 1;
};

namespace detail {

/// The texts Parts one after another, in storage of their own.
template <Text... Parts>
struct Joined {
    static constexpr Text<(0 + ... + Parts.length) + 1> value = [] {
        Text<(0 + ... + Parts.length) + 1> t;
        std::size_t at = 0;
        ((std::copy_n(Parts.chars, Parts.length, t.chars + at), at += Parts.length), ...);
        return t;
    }();
};
template <Text... Parts>
constexpr const char* joined() {
    return Joined<Parts...>::value.chars;
}

/// The command running F (a member of Self, or a free function) declared by usage.
template <class Self, auto F, Text U>
constexpr Command accessor(const char* option) {
    if constexpr (std::is_null_pointer_v<decltype(F)>) return Command{};
    else if constexpr (std::is_member_function_pointer_v<decltype(F)>)
        return command(option, method<Self, F>(joined<U>()));
    else return command(option, def<F>(joined<U>()));
}

}  // namespace detail

/// The attribute `Word` of class Self, whose flat commands start with Flat:
/// option "-Word", getter "Flat" "Word_get self", setter "Flat" "Word_set self Word".
///     attribute<Vellum, "Agg::Agg_", "linewidth", &Vellum::lineWidth, &Vellum::setLineWidth>()
/// Get and Set are members of Self or free functions taking it first; either
/// may be nullptr for an attribute that cannot be read or written.
template <class Self, Text Flat, Text Word, auto Get, auto Set>
constexpr Attribute attribute() {
    const char* option = detail::joined<"-", Word>();
    return Attribute{option, detail::accessor<Self, Get, detail::Joined<"o:", Flat, Word, "_get self ">::value>(option),
                     detail::accessor<Self, Set, detail::Joined<"oo:", Flat, Word, "_set self ", Word, " ">::value>(option)};
}

/// The attribute, its getter and setter marked as Command::defers.
constexpr Attribute deferring(Attribute a) {
    a.get.defers = a.set.defers = true;
    return a;
}

}  // namespace frame
