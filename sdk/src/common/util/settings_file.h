// SettingsFile: a small JSON settings file in the data folder, named after its settings group with
// ".conf" appended, read and written one boolean key at a time; it announces changes on disk.
#pragma once

#include <string>

#include <boost/filesystem/path.hpp>

#include "sdk/src/common/util/event_slot.h"
#include "sdk/src/common/util/event_token_provider.h"
#include "sdk/src/common/util/file_watcher.h"

namespace qm {

class SettingsFile {
  public:
    // Paths::dataFolder / (name + ".conf").
    explicit SettingsFile(std::wstring const& name);
    // folder / (name + ".conf").
    SettingsFile(std::wstring const& name, boost::filesystem::path const& folder);
    SettingsFile(SettingsFile const&) = delete;
    SettingsFile& operator=(SettingsFile const&) = delete;

    // Stores "true" or "false" under key ("." separates nested objects), keeping the file's other
    // keys; a file that is not valid JSON is replaced by one holding only this key. The new file is
    // written beside the old one and renamed over it, so a reader never sees half a file. Never
    // throws: an existing file that cannot be opened (or is a symbolic link) is left alone, and a
    // write that fails is logged.
    void setBool(std::wstring const& key, bool value);

    // The value under key: "true" or "1" read as true, "false" or "0" as false (white space around
    // them allowed); defaultValue for a missing or unreadable file, invalid JSON, a missing key or
    // any other text. Reads the file on every call. Never throws.
    bool getBool(std::wstring const& key, bool defaultValue) const;

    boost::filesystem::path const& filePath() const noexcept { return filePath_; }

    // Emitted on the main thread at the poll after the file's modification time changed, also
    // after this object's own writes.
    EventSlot<SettingsFile&> changed;

  private:
    EventTokenProvider tokens_;
    boost::filesystem::path filePath_;
    // Declared last: it leaves the registry before anything it could call into is destroyed.
    FileWatcher watcher_;
};

}  // namespace qm
