#include "platform/linux/bundle_info.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "platform/linux/posix/read_descriptor.h"
#include "platform/linux/posix/unique_fd.h"
#include "sdk/src/common/util/utf.h"
#include "sdk/src/common/util/version.h"

namespace qm {

namespace {

// An Info.plist is a few kilobytes; a larger file is not read at all.
constexpr off_t kInfoPlistLimit = 4 * 1024 * 1024;

struct PlistFree {
    void operator()(void* node) const noexcept { ::plist_free(static_cast<plist_t>(node)); }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

constexpr std::string_view kBinaryPlistMagic = "bplist";

PlistPtr parsePlist(const std::string& bytes) {
    if (bytes.empty() || bytes.size() > static_cast<std::size_t>(kInfoPlistLimit))
        return nullptr;
    // The XML reader aborts the whole process on a NUL inside a string; a text plist never holds one.
    if (!bytes.starts_with(kBinaryPlistMagic) && bytes.find('\0') != std::string::npos)
        return nullptr;
    plist_t root = nullptr;
    ::plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    return PlistPtr(root);
}

// The string entry key of dictionary, empty when absent or not a string.
std::wstring stringEntry(plist_t dictionary, const char* key) {
    plist_t node = ::plist_dict_get_item(dictionary, key);
    if (!node || ::plist_get_node_type(node) != PLIST_STRING)
        return {};
    char* value = nullptr;
    ::plist_get_string_val(node, &value);
    const std::unique_ptr<char, decltype(&std::free)> owned(value, &std::free);
    return owned ? utf8ToWide(owned.get()) : std::wstring();
}

}  // namespace

BundleInfo BundleInfo::fromDictionary(plist_t dictionary) {
    BundleInfo info;
    if (!dictionary || ::plist_get_node_type(dictionary) != PLIST_DICT)
        return info;
    info.version = parseVersion(stringEntry(dictionary, "CFBundleShortVersionString"));
    info.name = stringEntry(dictionary, "CFBundleName");
    info.executable = stringEntry(dictionary, "CFBundleExecutable");
    info.productId = stringEntry(dictionary, "ProductId");
    return info;
}

BundleInfo BundleInfo::fromPlistText(std::wstring_view text) {
    const PlistPtr root = parsePlist(wideToUtf8(text));
    return fromDictionary(static_cast<plist_t>(root.get()));
}

BundleInfo BundleInfo::fromBundle(const boost::filesystem::path& bundle) {
    // Plug-in folders are shared with every account: a fifo or device planted as Info.plist must not
    // block or feed the reader, so only a regular file is read, opened without waiting.
    const boost::filesystem::path file = bundle / "Contents" / "Info.plist";
    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 ||
        st.st_size > kInfoPlistLimit)
        return {};
    std::string bytes;
    if (readDescriptor(fd.get(), static_cast<std::size_t>(kInfoPlistLimit), bytes) != 0)
        return {};
    const PlistPtr root = parsePlist(bytes);
    return fromDictionary(static_cast<plist_t>(root.get()));
}

}  // namespace qm
