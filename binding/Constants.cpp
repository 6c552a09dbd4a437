// The constant table
#include "binding/Constants.h"

#include <mutex>
#include <string_view>
#include <unordered_map>

namespace frame {
namespace {

std::mutex tableMutex;
// The keys are views of Constant::name, not copies, so those strings must live as long as the
// table.
std::unordered_map<std::string_view, int>* table;  // lives as long as the process

}  // namespace

void registerConstants(Tcl_Interp* interp, const Constant* begin, const Constant* end) {
    {
        std::lock_guard<std::mutex> g(tableMutex);
        if (!table) table = new std::unordered_map<std::string_view, int>();
        // emplace keeps the first value when a name comes again, so registering for another
        // interpreter changes nothing here.
        for (const Constant* c = begin; c != end; ++c) table->emplace(c->name, c->value);
    }
    // Runs for each interpreter, outside the lock, since it only reads the caller's array.
    for (const Constant* c = begin; c != end; ++c) {
        // Plain variables: writing to them changes no behaviour.
        Tcl_Obj* name = Tcl_ObjPrintf("::%s", c->name);
        Tcl_IncrRefCount(name);
        Tcl_ObjSetVar2(interp, name, nullptr, Tcl_NewIntObj(c->value), TCL_GLOBAL_ONLY);
        Tcl_DecrRefCount(name);
    }
}

// On false, *value is left untouched.
bool lookupConstant(const char* name, int* value) {
    std::lock_guard<std::mutex> g(tableMutex);
    if (!table) return false;
    auto it = table->find(name);
    if (it == table->end()) return false;
    *value = it->second;
    return true;
}

}  // namespace frame
