// TempFolder: a fresh folder under /tmp that every user can traverse and read (mode 0755, where
// mkdtemp gives 0700), removed with everything in it when the owner goes. Use it for folders a test
// shares with a command run as another user (run_as_user.h).
#pragma once

#include <boost/filesystem/path.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace qm::test {

class TempFolder {
  public:
    // Makes /tmp/<prefix>XXXXXX with mode 0755; throws std::system_error when it cannot.
    explicit TempFolder(std::string_view prefix = "qm-test-");
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder();

    const boost::filesystem::path& path() const noexcept { return path_; }

    // Creates a subfolder (and missing parents) with the given mode, applied exactly (no umask).
    boost::filesystem::path makeFolder(std::string_view relative, unsigned mode = 0755) const;
    // Writes a file (creating missing parents with mode 0755) and sets its mode exactly.
    boost::filesystem::path writeFile(std::string_view relative, std::string_view content,
                                      unsigned mode = 0644) const;

  private:
    boost::filesystem::path path_;
};

// Reads a whole small file; throws std::system_error when it cannot be opened.
std::string readFileText(const boost::filesystem::path& path);

// The lines of a small text file, without their line feeds; none when it cannot be opened (a report
// a child has not written yet).
std::vector<std::string> readFileLines(const boost::filesystem::path& path);

// The permission bits (07777) of path, not following a final symbolic link; throws when missing.
unsigned fileMode(const boost::filesystem::path& path);

}  // namespace qm::test
