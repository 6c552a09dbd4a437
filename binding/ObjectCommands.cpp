// Object commands - class commands, dispatch, cget/configure, ownership
#include "binding/ObjectCommands.h"

#include "binding/Words.h"

#include <mutex>
#include <unordered_map>
#include <unordered_set>

namespace frame {

// Object commands - The owned-object set
// ----------------------------------------------------------------------------

namespace {

std::mutex ownedMutex;
std::unordered_set<void*>* owned;  // lives as long as the process

std::unordered_set<void*>& ownedSet() {
    if (!owned) owned = new std::unordered_set<void*>();
    return *owned;
}

}  // namespace

void ownedInsert(void* p) {
    std::lock_guard<std::mutex> g(ownedMutex);
    ownedSet().insert(p);
}
bool ownedErase(void* p) {
    std::lock_guard<std::mutex> g(ownedMutex);
    return ownedSet().erase(p) != 0;
}
bool ownedContains(void* p) {
    std::lock_guard<std::mutex> g(ownedMutex);
    return ownedSet().count(p) != 0;
}

// Object commands - Method lookup
// ----------------------------------------------------------------------------

namespace {

/// One word an object command understands. Words are looked up with
/// Tcl_GetIndexFromObjStruct, which keeps the index found in the word.
struct Word {
    const char* name;
    enum Kind { Acquire, Disown, Delete, Cget, Configure, Method } kind;
    const Command* method;
};

/// The words every object command knows besides its methods, in the order
/// the invalid-method message lists them.
constexpr Word kConfigure{words::configure, Word::Configure, nullptr};
constexpr Word kCget{words::cget, Word::Cget, nullptr};
constexpr Word kAcquire{words::acquire, Word::Acquire, nullptr};
constexpr Word kDisown{words::disown, Word::Disown, nullptr};
constexpr Word kDelete{words::remove, Word::Delete, nullptr};
constexpr const Word* kListed[] = {&kConfigure, &kCget, &kAcquire, &kDisown, &kDelete};

/// A class's words, as the object commands look them up: the object's own
/// words, its methods in table order, then cget and configure, ended by a
/// null name; and its attributes' options in table order, ended by null.
struct ClassWords {
    std::vector<Word> words;
    std::vector<const char*> options;
};

std::mutex wordsMutex;
std::unordered_map<const ClassInfo*, ClassWords>* wordTables;

const ClassWords& wordsOf(const ClassInfo& cls) {
    std::lock_guard<std::mutex> g(wordsMutex);
    return (*wordTables)[&cls];
}

/// The index of the entry of a null-ended table whose text is exactly the
/// word's, or -1 (the word then keeps what it held).
template <class T>
int indexOf(Tcl_Obj* word, const T* table) {
    int i;
    return Tcl_GetIndexFromObjStruct(nullptr, word, table, int(sizeof(T)), "word", TCL_EXACT, &i) == TCL_OK ? i : -1;
}

/// The options an object command reads itself, after its class's.
constexpr const char* kObjectOptions[] = {words::self, words::owned, nullptr};
enum ObjectOption { SelfOption, OwnedOption };
/// The words a class command reads first.
constexpr const char* kClassOptions[] = {words::self, words::args, nullptr};
enum ClassOption { ClassSelf, ClassArgs };

}  // namespace

void prepareClass(const ClassInfo& cls) {
    std::lock_guard<std::mutex> g(wordsMutex);
    if (!wordTables) wordTables = new std::unordered_map<const ClassInfo*, ClassWords>();
    ClassWords& c = (*wordTables)[&cls];
    if (!c.words.empty()) return;
    c.words = {kAcquire, kDisown, kDelete};
    for (int i = 0; i < cls.methodCount; ++i) c.words.push_back({cls.methods[i].word, Word::Method, &cls.methods[i]});
    c.words.insert(c.words.end(), {kCget, kConfigure, Word{nullptr, Word::Method, nullptr}});
    for (int i = 0; i < cls.attributeCount; ++i) c.options.push_back(cls.attributes[i].option);
    c.options.push_back(nullptr);
}

// Object commands - Instances
// ----------------------------------------------------------------------------

namespace {

struct Instance {
    Tcl_Obj* pointer;  ///< held for the life of the command
    void* object;
    const ClassInfo* cls;
    bool owns;
    Tcl_Command token;
    const ClassWords* words;
    /// Calls of the command under way (each holds the instance, as SQLite's
    /// addDatabaseRef does), and whether the command is gone: the last
    /// call to return frees a deleted instance.
    int calls = 0;
    bool deleted = false;
    /// The ledger's count of changes when the object was last found live:
    /// while the count stays, it is still live.
    std::uint64_t liveAt = ~std::uint64_t(0);

    /// Word 1 of a method call: the pointer string, with the object while
    /// it is live; without it once it is gone, and the method's own reading
    /// of the pointer string refuses it.
    SelfWord self() {
        std::uint64_t now = ledger().epoch();
        if (liveAt != now) {
            if (!ledgerLive(object, cls->type())) return {pointer};
            liveAt = now;
        }
        return {pointer, object, &cls->type()};
    }
};

void freeInstance(char* p) {
    auto* inst = reinterpret_cast<Instance*>(p);
    Tcl_DecrRefCount(inst->pointer);
    delete inst;
}

/*
 * The delete callback: the only place where an owning command destroys its
 * object, and only while the address is still in the owned-object set.
 */
void deleteInstance(ClientData cd) {
    auto* inst = static_cast<Instance*>(cd);
    // A command standing in another thread for an object there neither
    // destroys it nor gives up the owner's claim.
    if (inst->owns && ledgerState(inst->object, inst->cls->type()) != LedgerForeign && ownedErase(inst->object) &&
        ledgerLive(inst->object, inst->cls->type()))
        inst->cls->destroy(inst->object);
    inst->deleted = true;
    if (inst->calls == 0) freeInstance(reinterpret_cast<char*>(inst));
}

Tcl_Obj* instancePointerOf(ClientData cd) { return static_cast<Instance*>(cd)->pointer; }

/// Runs an attribute's getter or setter command with the given words.
int runAttribute(Tcl_Interp* interp, const Command& cmd, int n, Tcl_Obj* const* words, SelfWord self = {}) {
    return dispatch(interp, cmd, n, words, self);
}

const Attribute* findAttribute(const Instance& inst, Tcl_Obj* option) {
    int i = indexOf(option, inst.words->options.data());
    return i < 0 ? nullptr : &inst.cls->attributes[i];
}

Tcl_Obj* configureEntry(Tcl_Interp* interp, const Attribute& a, Tcl_Obj* w0, Tcl_Obj* pointer) {
    Tcl_Obj* words[2] = {w0, pointer};
    runAttribute(interp, a.get, 2, words);  // its completion code is not looked at
    Tcl_Obj* e[5] = {Tcl_NewStringObj(a.option, -1), Tcl_NewStringObj(a.option + 1, -1), Tcl_NewObj(),
                     Tcl_NewObj(), Tcl_GetObjResult(interp)};
    Tcl_Obj* entry = Tcl_NewListObj(5, e);
    Tcl_ResetResult(interp);
    return entry;
}

/*
 *----------------------------------------------------------------------
 *
 * instanceCommand --
 *
 *	The command of one object: a method and its arguments, cget,
 *	configure, -acquire, -disown or -delete.
 *
 * Results:
 *	The method's or attribute's outcome, or the dispatcher's errors:
 *	    wrong # args.
 *	    wrong # args: should be "_obj_ cget _option_"
 *	    unknown option -bogus
 *	    missing value for option -fillcolor
 *	    Invalid method. Must be one of: configure cget -acquire -disown -delete updated ...
 *
 * Side effects:
 *	Whatever the method does; the instance is kept alive for the call.
 *
 *----------------------------------------------------------------------
 */
int instanceWords(ClientData cd, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    auto* inst = static_cast<Instance*>(cd);
    if (objc < 2) return reportMisuse(interp, Misuse::NoWord);
    int found = indexOf(objv[1], inst->words->words.data());
    if (found < 0) {
        std::vector<const char*> listed;
        for (const Word* w : kListed) listed.push_back(w->name);
        for (int i = 0; i < inst->cls->methodCount; ++i) listed.push_back(inst->cls->methods[i].word);
        return reportInvalidMethod(interp, listed.data(), int(listed.size()));
    }
    const Word& word = inst->words->words[found];
    const ClassInfo& cls = *inst->cls;
    if ((word.kind == Word::Acquire || word.kind == Word::Disown) &&
        ledgerState(inst->object, cls.type()) == LedgerForeign)
        return reportMisuse(interp, Misuse::Foreign, inst->pointer);
    switch (word.kind) {
        case Word::Acquire:
            inst->owns = true;
            ownedInsert(inst->object);
            return TCL_OK;
        case Word::Disown:
            if (inst->owns) ownedErase(inst->object);
            inst->owns = false;
            return TCL_OK;
        case Word::Delete:
            Tcl_DeleteCommandFromToken(interp, inst->token);
            return TCL_OK;
        default:
            break;
    }

    ++inst->calls;
    Tcl_Obj* pointer = inst->pointer;
    Tcl_IncrRefCount(pointer);
    int code = TCL_OK;
    if (word.kind == Word::Method) {
        // Word 1 reads as the pointer string: the flat command's shape.
        code = dispatch(interp, *word.method, objc, objv, inst->self());
    } else if (word.kind == Word::Cget) {
        if (objc != 3) {
            code = reportMisuse(interp, Misuse::CgetWords);
        } else if (const Attribute* a = findAttribute(*inst, objv[2]); a && a->get.count) {
            Tcl_Obj* words[2] = {objv[0], pointer};
            code = runAttribute(interp, a->get, 2, words, inst->self());
        } else if (int o = indexOf(objv[2], kObjectOptions); o == SelfOption) {
            Tcl_SetObjResult(interp, Tcl_DuplicateObj(pointer));
        } else if (o == OwnedOption) {
            Tcl_SetObjResult(interp, Tcl_NewStringObj(ownedContains(inst->object) ? "1" : "0", 1));
        } else {
            code = reportMisuse(interp, Misuse::UnknownOption, objv[2]);
        }
    } else if (objc == 2) {
        Tcl_Obj* list = Tcl_NewListObj(0, nullptr);
        for (int i = 0; i < cls.attributeCount; ++i)
            Tcl_ListObjAppendElement(nullptr, list, configureEntry(interp, cls.attributes[i], objv[0], pointer));
        Tcl_SetObjResult(interp, list);
    } else if (objc == 3) {
        if (const Attribute* a = findAttribute(*inst, objv[2]))
            Tcl_SetObjResult(interp, configureEntry(interp, *a, objv[0], pointer));
        else
            code = reportMisuse(interp, Misuse::UnknownOption, objv[2]);
    } else if (objc % 2 == 0) {
        Tcl_Obj* unmatched = nullptr;
        for (int i = 2; i < objc && code == TCL_OK; i += 2) {
            const Attribute* a = findAttribute(*inst, objv[i]);
            if (!a || !a->set.count) {
                unmatched = objv[i];
                continue;
            }
            Tcl_Obj* words[3] = {objv[i - 1], pointer, objv[i + 1]};
            code = runAttribute(interp, a->set, 3, words, inst->self());
        }
        if (code == TCL_OK && unmatched) code = reportMisuse(interp, Misuse::UnknownOption, unmatched);
    } else {
        code = reportMisuse(interp, Misuse::MissingValue, objv[objc - 1]);
    }
    Tcl_DecrRefCount(pointer);
    if (--inst->calls == 0 && inst->deleted) freeInstance(reinterpret_cast<char*>(inst));
    return code;
}

int instanceCommand(ClientData cd, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    try {
        return instanceWords(cd, interp, objc, objv);
    } catch (...) {
        return reportException(interp, objv[0]);
    }
}

Instance* createInstance(Tcl_Interp* interp, const char* name, Tcl_Obj* pointer, void* object,
                         const ClassInfo& cls, bool owns) {
    auto* inst = new Instance{Tcl_DuplicateObj(pointer), object, &cls, owns, nullptr, &wordsOf(cls)};
    Tcl_IncrRefCount(inst->pointer);
    // The command it replaces goes first: an owning command left behind by
    // an object destroyed earlier must not take a new object at the same
    // address with it.
    inst->token = Tcl_CreateObjCommand(interp, name, &instanceCommand, inst, &deleteInstance);
    if (owns) ownedInsert(object);
    return inst;
}

struct InstallProc {
    InstallProc() {
        instanceCommandProc = &instanceCommand;
        instancePointer = &instancePointerOf;
    }
} installProc;

}  // namespace

void createPointerCommand(Tcl_Interp* interp, Tcl_Obj* pointer, void* object, const ClassInfo& cls, bool owned) {
    const char* name = Tcl_GetString(pointer);
    if (!owned) {
        Tcl_CmdInfo info;
        if (Tcl_GetCommandInfo(interp, name, &info)) return;
    }
    createInstance(interp, name, pointer, object, cls, owned);
}

/*
 *----------------------------------------------------------------------
 *
 * classCommandProc --
 *
 *	`Agg::Agg ?name? ?arg ...?`, `Agg::Agg -args arg ...`,
 *	`Agg::Agg ?name? -this value`: creates an object (or names an existing
 *	one) and the object command that stands for it.
 *
 * Results:
 *	The new object's pointer string; nothing when -this was used.
 *	    wrong # args.
 *	when -this has no value; an empty error when the value is no object
 *	of the class; the constructor's error as it is.
 *
 *----------------------------------------------------------------------
 */
namespace {

int classWords(ClientData cd, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    const ClassInfo& cls = *static_cast<const ClassInfo*>(cd);
    bool owns = true;
    Tcl_Obj* name = nullptr;
    Tcl_Obj* value = nullptr;
    int argsAt = objc;  // the constructor's words start here (the word before stands in for its name)
    if (objc > 1) {
        int w1 = indexOf(objv[1], kClassOptions);
        if (w1 == ClassSelf) {
            if (objc < 3) return reportMisuse(interp, Misuse::NoWord);
            value = objv[2];
            owns = false;
        } else if (w1 == ClassArgs) {
            argsAt = 2;
        } else {
            name = objv[1];
            if (objc > 2 && indexOf(objv[2], kClassOptions) == ClassSelf) {
                if (objc < 4) return reportMisuse(interp, Misuse::NoWord);
                value = objv[3];
                owns = false;
            } else {
                argsAt = 2;
            }
        }
    } else {
        argsAt = 1;
    }
    Tcl_Obj* held = nullptr;
    if (!value) {
        int code = dispatch(interp, *cls.constructor, objc - argsAt + 1, objv + argsAt - 1);
        if (code != TCL_OK) return code;
        held = Tcl_GetObjResult(interp);
        Tcl_IncrRefCount(held);
        value = held;
    } else {
        Tcl_IncrRefCount(value);
        held = value;
    }
    if (name) Tcl_IncrRefCount(name);
    bool constructed = owns;
    void* p = nullptr;
    bool ran = false;
    int code = TCL_OK;
    if (readPointer(interp, value, cls.type(), &p, &ran) != PointerRead::Ok) {
        Tcl_ResetResult(interp);
        code = TCL_ERROR;
    } else {
        createInstance(interp, Tcl_GetString(name ? name : value), value, p, cls, owns);
        if (constructed) Tcl_SetObjResult(interp, value);
        else Tcl_ResetResult(interp);
    }
    if (name) Tcl_DecrRefCount(name);
    Tcl_DecrRefCount(held);
    return code;
}

}  // namespace

int classCommandProc(ClientData cd, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    try {
        return classWords(cd, interp, objc, objv);
    } catch (...) {
        return reportException(interp, objv[0]);
    }
}

}  // namespace frame
