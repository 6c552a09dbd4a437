// The shared runtime - creation, discovery and the registry chain
#include "binding/Runtime.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "binding/FreshMemory.h"
#include "binding/Ledger.h"
#include "binding/PointerString.h"

namespace frame {
namespace {

std::mutex chainMutex;
void lockChain() { chainMutex.lock(); }
void unlockChain() { chainMutex.unlock(); }

// Runtime records are never freed: libraries are never unloaded, and other
// libraries may hold addresses into this one.
SharedRuntime* createRuntime() {
    auto* rt = new SharedRuntime{};
    rt->header.name = const_cast<char*>(kRuntimeName);
    rt->version = kRuntimeVersion;
    rt->size = sizeof(SharedRuntime);
    rt->ledger = localLedger();
    rt->memory = localMemory();
    rt->pointerType = &localPointerType();
    rt->chain = nullptr;
    rt->lock = &lockChain;
    rt->unlock = &unlockChain;
    return rt;
}

std::once_flag foundOnce;

void findOrCreate() {
    // Two libraries may set up at once, in two threads, each with its own
    // copy of this code. The look-up and the registration must then be one
    // step, or each would keep a runtime (and a ledger) of its own: they
    // take the one process-wide lock both reach without sharing a symbol,
    // the standard error stream's.
    flockfile(stderr);
    const Tcl_ObjType* t = Tcl_GetObjType(kRuntimeName);
    if (!t) {
        SharedRuntime* mine = createRuntime();
        Tcl_RegisterObjType(&mine->header);
        t = Tcl_GetObjType(kRuntimeName);
    }
    funlockfile(stderr);
    auto* rt = reinterpret_cast<SharedRuntime*>(const_cast<Tcl_ObjType*>(t));
    if (rt->version != kRuntimeVersion || rt->size < sizeof(SharedRuntime))
        Tcl_Panic("%s: incompatible shared runtime", kRuntimeName);
    foundRuntime.store(rt, std::memory_order_release);
}

bool inChain(TypeRegistry* chain, TypeRegistry* reg) {
    if (!chain) return false;
    TypeRegistry* r = chain;
    do {
        if (r == reg) return true;
        r = r->next;
    } while (r != chain);
    return false;
}

constexpr const char* kVariable = "swig_runtime_data_type_pointer4";

}  // namespace

std::atomic<SharedRuntime*> foundRuntime{nullptr};

SharedRuntime& findRuntime() {
    std::call_once(foundOnce, findOrCreate);
    return *foundRuntime.load(std::memory_order_acquire);
}

void joinRegistry(Tcl_Interp* interp, TypeRegistry& reg, const TypeInfo** inUse) {
    SharedRuntime& rt = runtime();
    rt.lock();
    bool firstSetUp = !inChain(rt.chain, &reg);
    if (firstSetUp) {
        if (!rt.chain) {
            reg.next = &reg;
            rt.chain = &reg;
        } else {
            reg.next = rt.chain->next;
            rt.chain->next = &reg;
        }
        // Types of the same mangled name met in other registries are used
        // in place of this library's own records.
        for (std::size_t i = 0; i < reg.count; ++i) {
            TypeInfo* own = reg.types[i];
            inUse[i] = own;
            for (TypeRegistry* r = reg.next; r != &reg; r = r->next) {
                for (std::size_t j = 0; j < r->count; ++j) {
                    if (std::strcmp(r->types[j]->name, own->name) == 0) {
                        if (own->cls && !r->types[j]->cls) r->types[j]->cls = own->cls;
                        inUse[i] = r->types[j];
                        goto next_type;
                    }
                }
            }
        next_type:;
        }
    }
    // The variable is the script-visible face of the chain. Anything it holds
    // that is not a registry of the verified chain is foreign: rewrite it.
    bool published = false;
    if (Tcl_Obj* v = Tcl_GetVar2Ex(interp, kVariable, nullptr, TCL_GLOBAL_ONLY)) {
        void* addr = nullptr;
        if (decodeAddress(Tcl_GetString(v), &addr) == static_cast<int>(2 * sizeof(void*)) &&
            Tcl_GetCharLength(v) == static_cast<int>(2 * sizeof(void*)))
            published = inChain(rt.chain, static_cast<TypeRegistry*>(addr));
    }
    rt.unlock();
    if (!published) {
        std::string hex = encodeAddress(&reg);
        Tcl_SetVar2Ex(interp, kVariable, nullptr, Tcl_NewStringObj(hex.data(), int(hex.size())),
                      TCL_GLOBAL_ONLY);
    }
}

}  // namespace frame
