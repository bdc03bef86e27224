/*
 * Turns a title and an optional start folder into zenity arguments and passes back runZenity's
 * answer unchanged.
 */
#include "platform/linux/zenity_folder_chooser.h"

#include <boost/filesystem/operations.hpp>
#include <exception>
#include <vector>

#include "platform/linux/zenity.h"
#include "sdk/src/common/util/utf.h"

namespace qm {

std::string chooseFolderWithZenity(const std::wstring& title, const std::string& startFolder) {
    try {
        std::vector<std::string> arguments = {"--file-selection", "--directory",
                                              "--title=" + wideToUtf8(title)};
        // With this error_code, a start folder that cannot be examined does not throw here; it
        // counts as no folder and --filename is left out.
        boost::system::error_code error;
        if (!startFolder.empty() && boost::filesystem::is_directory(startFolder, error)) {
            // A trailing "/" makes the chooser open inside the folder rather than select it in its parent.
            std::string start = boost::filesystem::absolute(startFolder).string();
            if (start.back() != '/')
                start += '/';
            arguments.push_back("--filename=" + start);
        }
        return runZenity(arguments);
    } catch (const std::exception&) {
        // An exception on the way, for instance from absolute, looks like a cancel to the caller.
        return {};
    }
}

}  // namespace qm
