// Object commands - class commands, dispatch, cget/configure, ownership
#include "binding/ObjectCommands.h"

#include <cstring>
#include <mutex>
#include <string>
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

/// One word an object command understands.
struct Word {
    const char* name;
    enum Kind { Acquire, Disown, Delete, Cget, Configure, Method } kind;
    const Command* method;
};

// A word keeps what it was found to mean: ptr1 the table it was looked up
// in (a class's words or attributes, which live as long as the process),
// ptr2 its entry there. Its text is never regenerated.
const Tcl_ObjType lookupType = {const_cast<char*>("vellum-word"), nullptr, nullptr, nullptr, nullptr};

/// The entry of the `count` entries of `table` whose name is exactly the
/// word's text, or null; a found entry is remembered in the word.
template <class T, const char* T::*Name>
const T* lookUp(Tcl_Obj* word, const T* table, int count) {
    if (word->typePtr == &lookupType && word->internalRep.twoPtrValue.ptr1 == table)
        return static_cast<const T*>(word->internalRep.twoPtrValue.ptr2);
    const char* text = Tcl_GetString(word);
    for (const T* e = table; e != table + count; ++e) {
        if (std::strcmp(e->*Name, text) != 0) continue;
        if (word->typePtr && word->typePtr->freeIntRepProc) word->typePtr->freeIntRepProc(word);
        word->internalRep.twoPtrValue.ptr1 = const_cast<T*>(table);
        word->internalRep.twoPtrValue.ptr2 = const_cast<T*>(e);
        word->typePtr = &lookupType;
        return e;
    }
    return nullptr;
}

std::mutex wordsMutex;
std::unordered_map<const ClassInfo*, std::vector<Word>>* wordTables;

/// A class's words: the specials, its methods in table order, cget, configure.
struct Words {
    const Word* table;
    int count;
};

Words wordsOf(const ClassInfo& cls) {
    std::lock_guard<std::mutex> g(wordsMutex);
    const std::vector<Word>& w = (*wordTables)[&cls];
    return {w.data(), int(w.size())};
}

}  // namespace

void prepareClass(const ClassInfo& cls) {
    std::lock_guard<std::mutex> g(wordsMutex);
    if (!wordTables) wordTables = new std::unordered_map<const ClassInfo*, std::vector<Word>>();
    std::vector<Word>& w = (*wordTables)[&cls];
    if (!w.empty()) return;
    w.push_back({"-acquire", Word::Acquire, nullptr});
    w.push_back({"-disown", Word::Disown, nullptr});
    w.push_back({"-delete", Word::Delete, nullptr});
    for (int i = 0; i < cls.methodCount; ++i) w.push_back({cls.methods[i].word, Word::Method, &cls.methods[i]});
    w.push_back({"cget", Word::Cget, nullptr});
    w.push_back({"configure", Word::Configure, nullptr});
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
    Words words;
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
    if (inst->owns && ownedErase(inst->object) && ledgerLive(inst->object, inst->cls->type()))
        inst->cls->destroy(inst->object);
    inst->deleted = true;
    if (inst->calls == 0) freeInstance(reinterpret_cast<char*>(inst));
}

Tcl_Obj* instancePointerOf(ClientData cd) { return static_cast<Instance*>(cd)->pointer; }

int setError(Tcl_Interp* interp, Tcl_Obj* msg) {
    Tcl_SetObjResult(interp, msg);
    return TCL_ERROR;
}

/// "text" followed by `word` as a list element: no second blank after a blank.
Tcl_Obj* messageWithElement(const char* text, Tcl_Obj* word) {
    Tcl_DString ds;
    Tcl_DStringInit(&ds);
    Tcl_DStringAppend(&ds, text, -1);
    Tcl_DStringAppendElement(&ds, Tcl_GetString(word));
    Tcl_Obj* r = Tcl_NewStringObj(Tcl_DStringValue(&ds), Tcl_DStringLength(&ds));
    Tcl_DStringFree(&ds);
    return r;
}

/// Runs an attribute's getter or setter command with the given words.
int runAttribute(Tcl_Interp* interp, const Command& cmd, int n, Tcl_Obj* const* words, SelfWord self = {}) {
    return dispatch(interp, cmd, n, words, self);
}

const Attribute* findAttribute(const ClassInfo& cls, Tcl_Obj* option) {
    return lookUp<Attribute, &Attribute::option>(option, cls.attributes, cls.attributeCount);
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
    if (objc < 2) return setError(interp, Tcl_NewStringObj("wrong # args.", -1));
    const Word* found = lookUp<Word, &Word::name>(objv[1], inst->words.table, inst->words.count);
    if (!found) {
        std::string msg = "Invalid method. Must be one of: configure cget -acquire -disown -delete";
        std::string tail = msg.substr(msg.find(':') + 1) + " ";
        for (int i = 0; i < inst->cls->methodCount; ++i) {
            std::string w = inst->cls->methods[i].word;
            if (tail.find(" " + w + " ") != std::string::npos) continue;
            Tcl_DString ds;
            Tcl_DStringInit(&ds);
            Tcl_DStringAppend(&ds, msg.data(), int(msg.size()));
            Tcl_DStringAppendElement(&ds, w.c_str());
            msg.assign(Tcl_DStringValue(&ds), std::size_t(Tcl_DStringLength(&ds)));
            Tcl_DStringFree(&ds);
            tail += w + " ";
        }
        return setError(interp, Tcl_NewStringObj(msg.data(), int(msg.size())));
    }
    const Word& word = *found;
    const ClassInfo& cls = *inst->cls;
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
            code = setError(interp, Tcl_NewStringObj("wrong # args: should be \"_obj_ cget _option_\"", -1));
        } else if (const Attribute* a = findAttribute(cls, objv[2]); a && a->get.count) {
            Tcl_Obj* words[2] = {objv[0], pointer};
            code = runAttribute(interp, a->get, 2, words, inst->self());
        } else if (std::strcmp(Tcl_GetString(objv[2]), "-this") == 0) {
            Tcl_SetObjResult(interp, Tcl_DuplicateObj(pointer));
        } else if (std::strcmp(Tcl_GetString(objv[2]), "-thisown") == 0) {
            Tcl_SetObjResult(interp, Tcl_NewStringObj(ownedContains(inst->object) ? "1" : "0", 1));
        } else {
            code = setError(interp, messageWithElement("unknown option", objv[2]));
        }
    } else if (objc == 2) {
        Tcl_Obj* list = Tcl_NewListObj(0, nullptr);
        for (int i = 0; i < cls.attributeCount; ++i)
            Tcl_ListObjAppendElement(nullptr, list, configureEntry(interp, cls.attributes[i], objv[0], pointer));
        Tcl_SetObjResult(interp, list);
    } else if (objc == 3) {
        if (const Attribute* a = findAttribute(cls, objv[2]))
            Tcl_SetObjResult(interp, configureEntry(interp, *a, objv[0], pointer));
        else
            code = setError(interp, messageWithElement("unknown option ", objv[2]));
    } else if (objc % 2 == 0) {
        Tcl_Obj* unmatched = nullptr;
        for (int i = 2; i < objc && code == TCL_OK; i += 2) {
            const Attribute* a = findAttribute(cls, objv[i]);
            if (!a || !a->set.count) {
                unmatched = objv[i];
                continue;
            }
            Tcl_Obj* words[3] = {objv[i - 1], pointer, objv[i + 1]};
            code = runAttribute(interp, a->set, 3, words, inst->self());
        }
        if (code == TCL_OK && unmatched) code = setError(interp, messageWithElement("unknown option", unmatched));
    } else {
        code = setError(interp, messageWithElement("missing value for option ", objv[objc - 1]));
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
    auto* inst = new Instance{Tcl_DuplicateObj(pointer), object, &cls, owns, nullptr, wordsOf(cls)};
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
        const char* w1 = Tcl_GetString(objv[1]);
        if (std::strcmp(w1, "-this") == 0) {
            if (objc < 3) return setError(interp, Tcl_NewStringObj("wrong # args.", -1));
            value = objv[2];
            owns = false;
        } else if (std::strcmp(w1, "-args") == 0) {
            argsAt = 2;
        } else {
            name = objv[1];
            if (objc > 2 && std::strcmp(Tcl_GetString(objv[2]), "-this") == 0) {
                if (objc < 4) return setError(interp, Tcl_NewStringObj("wrong # args.", -1));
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
