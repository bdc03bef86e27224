/*
 * Builds zenity's arguments from the request and returns what runZenity gives, or empty text when
 * it throws a std::exception. The title and name are joined to their options with "=", so a text
 * starting with "-" stays a value. The proposed name is used only when saving.
 */
#include "platform/linux/file_dialog.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "platform/linux/zenity.h"
#include "sdk/src/common/util/utf.h"

namespace qm {

namespace {
// The filter is a pattern list of zenity's own; anything beyond a plain extension could widen it.
bool isPlainExtension(const std::wstring& type) {
    // "zip" passes and becomes the filter *.zip; "*", "tar.gz" and an empty type fail, and then no
    // filter is added.
    return !type.empty() && type.size() <= 32 && std::all_of(type.begin(), type.end(), [](wchar_t c) {
        return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') ||
               c == L'_' || c == L'-' || c == L'+';
    });
}
}  // namespace

std::string chooseFile(const FileDialogRequest& request) {
    std::vector<std::string> arguments = {"--file-selection", "--title=" + wideToUtf8(request.title)};
    if (request.save) {
        arguments.push_back("--save");
        if (!request.fileName.empty())
            arguments.push_back("--filename=" + wideToUtf8(request.fileName));
    }
    if (isPlainExtension(request.fileType))
        arguments.push_back("--file-filter=*." + wideToUtf8(request.fileType));
    try {
        return runZenity(arguments);
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace qm
