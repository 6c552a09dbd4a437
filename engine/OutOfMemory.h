// OutOfMemory: an engine operation that could not have the memory its
// input needs. It is thrown after the operation has put the engine back in
// a state fit for the next call (its work dropped, its stores usable), and
// says what could not be done: what() is the task, "draw the path".
#pragma once

#include <new>

namespace vellum {

class OutOfMemory : public std::bad_alloc {
public:
    explicit OutOfMemory(const char* task) noexcept : task_(task) {}
    const char* what() const noexcept override { return task_; }

private:
    const char* task_;
};

}  // namespace vellum
