/*
 * Opens a shared library at the first symbol lookup and turns a missing library or function into a
 * German Error that names it.
 */
#include "platform/LazyLibrary.h"

#include "platform/Error.h"

#include <dlfcn.h>
#include <mutex>

namespace velquin {

void* TLazyLibrary::Symbol(const char* name) {
    static std::mutex opening;
    {
        // TLazyLibrary objects share this one mutex. A failed dlopen leaves handle_ null, so the
        // next call tries again.
        const std::lock_guard<std::mutex> lock(opening);
        if (!handle_) handle_ = ::dlopen(soname_, RTLD_NOW | RTLD_LOCAL);
        if (!handle_) {
            const char* why = ::dlerror();
            throw Error(std::string("Die Bibliothek ") + soname_ + " fehlt (" +
                        (why ? why : "") + "). Installieren Sie das Paket " + package_ + ".");
        }
    }
    void* symbol = ::dlsym(handle_, name);
    if (!symbol)
        throw Error(std::string("Der Bibliothek ") + soname_ + " fehlt die Funktion " + name + ".");
    return symbol;
}

} // namespace velquin
