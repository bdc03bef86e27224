// The identity of the running operating system, read from /etc/os-release: its human-readable name
// and its version number.
#pragma once

#include <string>
#include <string_view>

namespace qm {

struct OSVersion {
    int major = 0;
    int minor = 0;
    int patch = 0;
};

// PRETTY_NAME of /etc/os-release (NAME when it has none); empty when it cannot be read.
std::wstring osVersionString();

// VERSION_ID of /etc/os-release read as major.minor.patch (missing parts 0); all 0 when unreadable.
OSVersion osVersion();

// The value of key in os-release text (shell-style assignments, values optionally quoted); empty
// when absent.
std::string osReleaseValue(std::string_view osReleaseText, std::string_view key);

// A version text such as "12", "22.04" or "3.18.4" as OSVersion; leading digits of each part count.
OSVersion parseOSVersion(std::string_view text);

}  // namespace qm
