#pragma once

#include <string>

namespace velquin {

// A shared library that only some commands need, opened when one of its
// functions is first called instead of when the program starts: a program
// start then loads neither it nor the libraries it brings along.
class TLazyLibrary {
public:
    // soname as the loader finds it ("libcurl.so.4"); package names the
    // Debian package that installs it, for the message when it is missing.
    TLazyLibrary(const char* soname, const char* package) : soname_(soname), package_(package) {}

    // The address of a function of the library; raises Error when the
    // library or the function is missing.
    void* Symbol(const char* name);
    template <class Function> Function Get(const char* name) {
        return reinterpret_cast<Function>(Symbol(name));
    }

private:
    const char* soname_;
    const char* package_;
    void* handle_ = nullptr;
};

} // namespace velquin

// In a function standing in for the library function `name` (same name and
// parameters): `real`, the library's own, looked up at the first call.
#define VELQUIN_LAZY_REAL(library, name) \
    static const auto real = (library).Get<decltype(&name)>(#name)
