// Opening links and folders in the desktop's own applications (the browser, the mail program, the
// file manager) through "xdg-open", started with an argument vector and not waited for. An opener
// that cannot be started, or that ends with an error, is logged as a warning naming the target.
#pragma once

#include <boost/filesystem/path.hpp>
#include <string>
#include <string_view>

namespace qm {

// True for the links openUrl hands on: "http://", "https://" or "mailto:" (any case) with no
// control characters. Anything else, a text starting with "-" included, is refused.
bool isOpenableUrl(std::wstring_view url);

// Opens an openable link; anything else opens nothing and is not reported. True when the opener
// was started.
bool openUrl(const std::wstring& url);

// Opens an existing folder (by its absolute path) in the file manager; anything else does nothing.
// True when the opener was started.
bool openFolder(const boost::filesystem::path& path);

}  // namespace qm
