// SharedLibrary: a system library opened when first needed rather than linked, so that start-up does
// not pay for loading it (and everything it depends on) before the first use.
#pragma once

#include <string>

namespace qm {

class SharedLibrary {
  public:
    // Opens the library by its soname through the system's search path only: a name holding a "/"
    // (a path) is refused. Throws std::runtime_error naming the library when it cannot be opened.
    // The library stays mapped for the rest of the process, even after this object is gone, since
    // threads may still run its code or hold its objects at exit.
    explicit SharedLibrary(const char* soname);
    ~SharedLibrary();
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // Sets slot to the library's function of that name (found in the library or the libraries it
    // needs). Throws std::runtime_error naming the function and the library when there is none.
    template <typename Function>
    void bind(Function*& slot, const char* name) const {
        slot = reinterpret_cast<Function*>(address(name));
    }

    const std::string& soname() const { return soname_; }

  private:
    void* address(const char* name) const;

    std::string soname_;
    void* handle_ = nullptr;
};

}  // namespace qm
