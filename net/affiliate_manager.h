// AffiliateManager: keeps the affiliate code, given once as a program argument in parentheses and
// remembered in the "affiliate" file of the data folder for all later runs; the session requests
// report it to the server.
#pragma once

#include <boost/filesystem/path.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qm {

class AffiliateManager {
  public:
    // A byte count above this in the affiliate file is refused before anything is allocated.
    static constexpr std::uint32_t kMaxCodeBytes = 4096;

    // The code in force; empty at construction.
    std::wstring code;

    // Uses affiliateFilePath of the process's Paths. Touches no file.
    AffiliateManager() = default;
    // Uses the given file instead (tests).
    explicit AffiliateManager(boost::filesystem::path file);

    // The first argument written "(...)" sets the code and saves it ("()" gives an empty code).
    // Without one, an existing file is loaded and left as it is; when there is none, an empty code
    // is saved. A file-status query that fails for another reason than a missing file throws
    // boost::filesystem::filesystem_error.
    void init(const std::vector<std::wstring>& arguments);

    // Replaces the code with the file's; on any failure logs "Could not load affiliate file: " +
    // the reason and empties the code. The file is never changed.
    void load();

    // Writes the code as one string record (32-bit little-endian byte count, then UTF-8), readable
    // and writable by everyone, replacing the file as a whole. A failure is logged as
    // "Could not save affiliate file: " + the reason; the code in memory stays.
    void save();

    boost::filesystem::path filePath() const;

  private:
    std::optional<boost::filesystem::path> file_;
};

}  // namespace qm
