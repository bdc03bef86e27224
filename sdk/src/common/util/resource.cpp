/*
 * Reads files below one resources folder and keeps what load has read in a list searched by name.
 * An initResourceFolder call must come first, since names are resolved against the folder it sets.
 * read and exists bypass the cache.
 */
#include "sdk/src/common/util/resource.h"

#include <boost/filesystem/operations.hpp>
#include <forward_list>
#include <fstream>
#include <memory>

#include "platform/linux/posix/process_identity.h"
#include "sdk/src/common/util/logging.h"
#include "sdk/src/common/util/utf.h"

namespace qm {
namespace fs = boost::filesystem;

namespace {

// Main thread only, as the whole cache: newest entries first.
std::forward_list<std::unique_ptr<Resource>> cache;
fs::path folder;

fs::path resourcePath(std::wstring_view name) {
    return folder / wideToUtf8(name);
}

}  // namespace

const Resource* Resource::load(std::wstring_view name) {
    // A linear search by exact name. Entries are held through unique_ptr, so a returned pointer
    // stays valid while others are added.
    for (const auto& entry : cache)
        if (entry->name == name)
            return entry.get();

    auto resource = std::make_unique<Resource>(std::wstring(name));
    resource->data = read(name);
    cache.push_front(std::move(resource));
    return cache.front().get();
}

std::string Resource::read(std::wstring_view name) {
    std::string data;
    // A folder or other non-file counts as a file that does not open.
    std::ifstream in;
    if (exists(name))
        in.open(resourcePath(name).string(), std::ios::binary | std::ios::ate);
    if (in.is_open() && in) {
        // The stream was opened at its end, so the position is the file's length.
        const std::streamoff length = in.tellg();
        in.seekg(0);
        if (length < 1) {
            logWarning(L"Trying to load zero size resource: '" + std::wstring(name) + L"'");
        } else {
            data.resize(static_cast<std::size_t>(length));
            in.read(data.data(), length);
            // Cuts the text to what was really read, in case the file shrank after its length was
            // taken.
            data.resize(static_cast<std::size_t>(in.gcount()));
        }
    }
    return data;
}

bool Resource::exists(std::wstring_view name) {
    boost::system::error_code error;
    return fs::is_regular_file(resourcePath(name), error);
}

void initResourceFolder() {
    // From the executable in "Contents/MacOS" up to "Contents", then its "Resources".
    const fs::path executable(currentExecutablePath());
    folder = executable.parent_path().parent_path() / "Resources";
}

void initResourceFolder(const fs::path& resources) {
    // Cached entries are kept, so load goes on returning bytes from the earlier folder for those
    // names until freeResources.
    folder = resources;
}

const fs::path& resourceFolder() {
    return folder;
}

void freeResources() {
    cache.clear();
}

}  // namespace qm
