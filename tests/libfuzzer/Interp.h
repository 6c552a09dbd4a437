// Coverage-guided fuzzing - an embedded interpreter with the three packages
//
// The targets that reach the libraries through Tcl share one interpreter
// made once per process, with vellum, photolink and vellumkit loaded from
// this build; inputs run in a safe child interpreter (the packages loaded
// into it, colours resolved without Tk, a bound on the commands a script may
// run), made anew after a run of inputs, as making one costs more than most
// inputs. After each input the child is tidied: what its commands handed out
// is given back and what they made is deleted, so that the next input starts
// from the same state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <tcl.h>

namespace fuzzing {

/// The input's bytes, taken from the front; 0 once they are used up.
class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : p_(data), left_(size) {}
    std::uint8_t next() {
        if (!left_) return 0;
        --left_;
        return *p_++;
    }
    std::uint16_t next16() { return std::uint16_t(next() | next() << 8); }
    bool empty() const { return left_ == 0; }
    /// Up to n bytes as a string (n or what is left).
    std::string take(std::size_t n) {
        n = n < left_ ? n : left_;
        std::string s(reinterpret_cast<const char*>(p_), n);
        p_ += n;
        left_ -= n;
        return s;
    }

private:
    const std::uint8_t* p_;
    std::size_t left_;
};

/// An interpreter for inputs: made in the constructor, deleted (with what
/// its commands handed out) in the destructor. Several inputs may share one,
/// each followed by tidy().
class Session {
public:
    Session();
    ~Session();
    /// Gives back every object, view and block handed out since the last
    /// tidy, deletes the commands (surfaces, object commands), gradients and
    /// global variables made since the last keep(), turns offline colours
    /// back on and renews the bound on commands: the next input starts where
    /// this one did.
    void tidy();
    /// What exists now (commands, global variables) outlives tidy().
    void keep();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    Tcl_Interp* interp() const { return child_; }
    /// Runs one command of the given words; its result is scanned for the
    /// pointer strings of new objects, views and blocks. Returns the code.
    int run(const std::vector<Tcl_Obj*>& words);
    int run(std::initializer_list<const char*> words);
    /// The pointer strings seen in results so far.
    const std::vector<std::string>& pointers() const { return pointers_; }

private:
    void collect(const char* result);
    Tcl_Interp* child_ = nullptr;
    std::vector<std::string> pointers_;
};

/// The sorted names of the three packages' commands ("::Agg::Agg_line", ...),
/// and the method names of the Agg and Pixmap classes.
const std::vector<std::string>& commandNames();
const std::vector<std::string>& methodNames();
/// A folder of this process for files the targets write.
const std::string& scratchDir();

}  // namespace fuzzing
