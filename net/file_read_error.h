// FileReadError: what FileFuture::data throws when the file's bytes cannot be read: the text names the
// file and the reason, and the system's error number comes with it.
#pragma once

#include <stdexcept>
#include <string>

namespace qm {

class FileReadError : public std::runtime_error {
  public:
    FileReadError(const std::string& text, int number) : std::runtime_error(text), number_(number) {}

    // The system's error number; 0 when the file was refused rather than failing to read.
    int number() const noexcept { return number_; }

  private:
    int number_;
};

}  // namespace qm
