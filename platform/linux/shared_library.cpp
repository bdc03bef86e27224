/*
 * Wraps dlopen and dlsym so that a missing library or function surfaces as an exception, and an
 * object whose constructor finished holds an open handle.
 */
#include "platform/linux/shared_library.h"

#include <dlfcn.h>

#include <stdexcept>

namespace qm {

SharedLibrary::SharedLibrary(const char* soname) : soname_(soname) {
    if (soname_.empty() || soname_.find('/') != std::string::npos) {
        throw std::runtime_error("refused to load \"" + soname_ +
                                 "\": only a library name is allowed, not a path");
    }
    // RTLD_NOW resolves the library's undefined functions here, so an unresolved one fails the
    // constructor, not a later call; RTLD_LOCAL keeps its symbols out of the lookups of libraries
    // loaded later.
    handle_ = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (handle_ == nullptr) {
        const char* reason = ::dlerror();
        throw std::runtime_error(soname_ + " could not be loaded" +
                                 (reason != nullptr ? ": " + std::string(reason) : ""));
    }
}

SharedLibrary::~SharedLibrary() {
    ::dlclose(handle_);  // RTLD_NODELETE: drops the reference, keeps the code mapped
}

void* SharedLibrary::address(const char* name) const {
    ::dlerror();
    void* found = ::dlsym(handle_, name);
    if (found == nullptr) {
        throw std::runtime_error(soname_ + " has no function " + name);
    }
    return found;
}

}  // namespace qm
