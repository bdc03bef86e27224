// ScopedUmask: the process's umask set for the lifetime of the object, then put back as it was.
#pragma once

#include <sys/stat.h>

namespace qm::test {

class ScopedUmask {
  public:
    explicit ScopedUmask(mode_t mask) : saved_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(saved_); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

  private:
    mode_t saved_;
};

}  // namespace qm::test
