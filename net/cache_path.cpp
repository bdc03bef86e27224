/*
 * Judges a cache path while it is still wide text and maps an accepted one to a file below the
 * download cache folder. cacheLocalPath checks nothing itself, so cachePathProblem must have
 * returned nothing for the path first. A returned problem is the text to pass to
 * invalidCachePathError.
 */
#include "net/cache_path.h"

#include "sdk/src/common/util/paths.h"
#include "sdk/src/common/util/utf.h"

namespace qm {

std::optional<std::wstring> cachePathProblem(std::wstring_view cachePath) {
    if (cachePath.find(L'\0') != std::wstring_view::npos) {
        return L"it holds a NUL character";
    }
    if (cachePath.empty()) {
        return L"it is empty";
    }
    // The loop would refuse a leading "/" as an empty component too; testing it here gives the
    // more exact reason.
    if (cachePath.front() == L'/') {
        return L"it starts with \"/\"";
    }
    std::size_t start = 0;
    while (true) {
        const std::size_t end = cachePath.find(L'/', start);
        const std::wstring_view component =
            cachePath.substr(start, end == std::wstring_view::npos ? std::wstring_view::npos : end - start);
        // For "a/" start becomes 2, the size of the text, where substr still yields an empty view,
        // so a trailing "/" is refused like "a//b".
        if (component.empty()) {
            return L"it has an empty component";
        }
        if (component == L"." || component == L"..") {
            return L"it has a \"" + std::wstring(component) + L"\" component";
        }
        if (end == std::wstring_view::npos) {
            return std::nullopt;
        }
        start = end + 1;
    }
}

Error invalidCachePathError(std::wstring_view cachePath, std::wstring_view problem) {
    // A NUL would cut the text short wherever it is shown.
    std::wstring shown;
    for (const wchar_t c : cachePath) {
        if (c == L'\0') {
            shown += L"\\0";
        } else {
            shown += c;
        }
    }
    return Error(L"Invalid cache path '" + shown + L"': " + std::wstring(problem));
}

boost::filesystem::path downloadCacheFolder() {
    return Paths::get().dataFolder / std::string(kDownloadCacheFolderName);
}

boost::filesystem::path cacheLocalPath(const boost::filesystem::path& cacheFolder,
                                       std::wstring_view cachePath) {
    return cacheFolder / wideToUtf8(cachePath);
}

}  // namespace qm
