#include "sdk/src/common/util/settings_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <sstream>
#include <system_error>
#include <vector>

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include "platform/linux/posix/unique_fd.h"
#include "sdk/src/common/util/atomic_file_writer.h"
#include "sdk/src/common/util/bounded_json.h"
#include "sdk/src/common/util/logging.h"
#include "sdk/src/common/util/paths.h"
#include "sdk/src/common/util/string_utils.h"
#include "sdk/src/common/util/utf.h"

namespace qm {

namespace {

using boost::property_tree::ptree;

// Settings files hold a handful of keys; anything larger is treated as damaged.
constexpr off_t kMaxSettingsFileSize = 1 << 20;

enum class ReadOutcome { Read, Missing, Refused };

// The file's bytes, read without following a symbolic link and only from a regular file of sane size.
ReadOutcome readSettingsText(boost::filesystem::path const& path, std::string& text) {
    UniqueFd const file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (file.get() < 0) {
        return errno == ENOENT ? ReadOutcome::Missing : ReadOutcome::Refused;
    }
    struct stat status {};
    if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return ReadOutcome::Refused;
    }
    if (status.st_size > kMaxSettingsFileSize) {
        text.clear();  // read as damaged
        return ReadOutcome::Read;
    }
    text.resize(static_cast<std::size_t>(status.st_size));
    std::size_t filled = 0;
    while (filled < text.size()) {
        ssize_t const count = ::read(file.get(), text.data() + filled, text.size() - filled);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            break;  // the file shrank meanwhile; parse what is there
        }
        filled += static_cast<std::size_t>(count);
    }
    text.resize(filled);
    return ReadOutcome::Read;
}

std::optional<ptree> parseJson(std::string const& text) {
    try {
        return readBoundedJson(text);
    } catch (boost::property_tree::ptree_error const&) {
        return std::nullopt;
    }
}

ptree::path_type keyPath(std::wstring const& key) {
    return ptree::path_type(wideToUtf8(key), '.');
}

void logWriteFailure(boost::filesystem::path const& path, int error) {
    logWarning(L"Could not write settings file '" + path.wstring() + L"': " +
               utf8ToWide(std::generic_category().message(error)));
}

// A new file renamed over path: readers see the old file or the new one, never a part, and a symbolic
// link at path is replaced, never written through.
void replaceFile(boost::filesystem::path const& path, std::string const& text) {
    try {
        writeFileAtomically(path, text, 0777);
    } catch (std::system_error const& error) {
        logWriteFailure(path, error.code().value());
    }
}

}  // namespace

SettingsFile::SettingsFile(std::wstring const& name) : SettingsFile(name, Paths::get().dataFolder) {}

SettingsFile::SettingsFile(std::wstring const& name, boost::filesystem::path const& folder)
    : filePath_(folder / boost::filesystem::path(name + L".conf")) {
    watcher_.changed.then(tokens_.eventToken(), [this] { changed.emit(*this); });
    watcher_.watch(filePath_);
}

void SettingsFile::setBool(std::wstring const& key, bool value) {
    try {
        std::string existing;
        ptree tree;
        switch (readSettingsText(filePath_, existing)) {
            case ReadOutcome::Refused:
                return;  // there, but not ours to read: leave it alone
            case ReadOutcome::Missing:
                break;
            case ReadOutcome::Read:
                // A damaged file loses its other keys.
                tree = parseJson(existing).value_or(ptree());
                break;
        }
        tree.put(keyPath(key), value ? "true" : "false");
        std::ostringstream out;
        boost::property_tree::write_json(out, tree, true);
        replaceFile(filePath_, out.str());
    } catch (std::exception const& error) {
        logWarning(L"Could not write settings file '" + filePath_.wstring() + L"': " +
                   utf8ToWide(error.what()));
    }
}

bool SettingsFile::getBool(std::wstring const& key, bool defaultValue) const {
    try {
        std::string text;
        if (readSettingsText(filePath_, text) != ReadOutcome::Read) {
            return defaultValue;
        }
        auto const tree = parseJson(text);
        if (!tree) {
            return defaultValue;
        }
        auto const stored = tree->get_optional<std::string>(keyPath(key));
        if (!stored) {
            return defaultValue;
        }
        std::wstring const word = trim(utf8ToWide(*stored));
        if (word == L"true" || word == L"1") {
            return true;
        }
        if (word == L"false" || word == L"0") {
            return false;
        }
    } catch (std::exception const&) {
        // A key that is no valid path, or memory running out: the default, as for a damaged file.
    }
    return defaultValue;
}

}  // namespace qm
