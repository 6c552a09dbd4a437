// Declarations of the frame that must compile, and ones that must not: a
// usage string whose letters do not match the words its native parameters
// read is refused by the compiler. compile_fail.cmake compiles this file once
// per case below; the case macro picks the declaration.
#include "binding/Convert.h"

using namespace frame;

namespace {

struct Thing {
    int sum(int a, int b) { return a + b; }
};

int add(int a, int b) { return a + b; }
int addTo(Tcl_Interp*, int a, int b) { return a + b; }
int limit(int a, Opt<Size, 8> n) { return a + int(n.value.value); }
int limitFirst(Opt<Size, 8> n, int a) { return a + int(n.value.value); }
int named(int a, const char* s) { return a + (s ? 1 : 0); }

}  // namespace

namespace frame {
template <>
struct TypeOf<Thing> {
    static const TypeInfo& info();
};
template <>
struct ObjectTexts<Thing> : NamedObjectTexts<"Thing"> {};
}  // namespace frame

#if defined(CASE_MATCHING)
// One letter per word read: the interpreter reads none, the object one.
const Command declared[] = {
    command(nullptr, def<&add>("oo:t::add a b ")),
    command(nullptr, def<&addTo>("oo:t::addTo a b ")),
    command(nullptr, def<&limit>("o|o:t::limit a ?n? ")),
    command("sum", method<Thing, &Thing::sum>("ooo:t::Thing_sum self a b ")),
    // Defaults: the forms of two, one and no words; of self and a, and self.
    command(nullptr, "add", def<&add>("oo:t::add a b ", defaults<1, 2>)),
    command("sum", "Thing::sum", method<Thing, &Thing::sum>("ooo:t::Thing_sum self a b ", defaults<2>)),
    command("sum", "Thing::sum", method<Thing, &Thing::sum>("ooo:t::Thing_sum self a b ", defaults<1, 2>),
            def<&add>("oo:t::add a b ")),
};
#elif defined(CASE_ONE_LETTER_TOO_MANY)
const Variant declared = def<&add>("ooo:t::add a b ");
#elif defined(CASE_ONE_LETTER_TOO_FEW)
const Variant declared = def<&add>("o:t::add a b ");
#elif defined(CASE_METHOD_WITHOUT_SELF)
const Variant declared = method<Thing, &Thing::sum>("oo:t::Thing_sum a b ");
#elif defined(CASE_INTERP_GIVEN_A_LETTER)
const Variant declared = def<&addTo>("ooo:t::addTo interp a b ");
#elif defined(CASE_OPTIONAL_WITHOUT_BAR)
const Variant declared = def<&limit>("oo:t::limit a ?n? ");
#elif defined(CASE_REQUIRED_AFTER_BAR)
const Variant declared = def<&add>("o|o:t::add a ?b? ");
#elif defined(CASE_OPTIONAL_BEFORE_REQUIRED)
const Variant declared = def<&limitFirst>("o|o:t::limitFirst ?n? a ");
#elif defined(CASE_DEFAULT_OF_ANOTHER_TYPE)
const Forms<2> declared = def<&named>("oo:t::named a s ", defaults<1.5>);
#elif defined(CASE_A_DEFAULT_FOR_SELF)
const Forms<4> declared = method<Thing, &Thing::sum>("ooo:t::Thing_sum self a b ", defaults<nullptr, 1, 2>);
#elif defined(CASE_MORE_DEFAULTS_THAN_PARAMETERS)
const Forms<4> declared = def<&add>("oo:t::add a b ", defaults<0, 1, 2>);
#elif defined(CASE_MORE_VARIANTS_THAN_A_COMMAND_HOLDS)
const Command declared = command(nullptr, "add", def<&add>("oo:t::add a b ", defaults<1, 2>),
                                 def<&add>("oo:t::add a b ", defaults<1, 2>));
#elif defined(CASE_NO_COLON)
const Variant declared = def<&add>("oo t_add a b ");
#elif defined(CASE_TWO_BARS)
const Variant declared = def<&limit>("o|o|:t::limit a ?n? ");
#else
#error "no case chosen"
#endif
