#include "app/loop_backing_file.h"

#include <boost/filesystem/operations.hpp>
#include <fstream>
#include <string>

namespace qm {
namespace fs = boost::filesystem;
namespace {

// A path is at most PATH_MAX bytes; the kernel adds a line feed and maybe " (deleted)".
constexpr std::size_t kMaxBackingFileText = 4096 + 64;

std::optional<fs::path> readBackingFile(const fs::path& device) {
    std::ifstream in((device / "loop" / "backing_file").string(), std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string text(kMaxBackingFileText, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    if (text.empty() || text.front() != '/')
        return std::nullopt;
    return fs::path(text);
}

}  // namespace

std::optional<fs::path> loopBackingFile(const fs::path& sysDevBlock, unsigned major, unsigned minor) {
    const fs::path device = sysDevBlock / (std::to_string(major) + ":" + std::to_string(minor));
    if (auto file = readBackingFile(device))
        return file;
    boost::system::error_code error;
    if (!fs::exists(device / "partition", error))
        return std::nullopt;
    // The entry links to the partition's folder, which lies inside its whole device's folder.
    const fs::path partition = fs::canonical(device, error);
    if (error)
        return std::nullopt;
    return readBackingFile(partition.parent_path());
}

}  // namespace qm
