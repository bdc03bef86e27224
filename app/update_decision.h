// UpdateDecision: which copy of the installer becomes the installed one and whether this process
// hands over to it, decided from the versions alone. The updater does the file work it asks for.
#pragma once

#include <cstdint>
#include <string_view>

namespace qm {

// Where a new installed copy comes from.
enum class UpdateSource {
    None,           // nothing is written
    WebArchive,     // the downloaded archive is unpacked as the installed copy
    RunningBundle,  // the running bundle is copied as the installed copy
};

struct UpdateCheck {
    // The download ended done and its archive may be read; webVersion is only looked at then.
    bool downloadDone = false;
    std::int32_t webVersion = 0;       // W: the archive's bundle version, 0 when unreadable
    std::int32_t thisVersion = 0;      // T: the running bundle's version
    std::int32_t existingVersion = 0;  // E: the installed copy's version, 0 when absent or untrusted
    bool launchedFromInstalledCopy = false;
    bool quiet = false;
};

struct UpdateDecision {
    // The info lines that name the decision, in order: about the downloaded archive ("Updating
    // installer from web version" or "Ignoring web version since it seems older"; empty without a
    // done download), then about the running bundle ("Updating installer from this version" or empty).
    std::wstring_view webLine;
    std::wstring_view bundleLine;
    UpdateSource source = UpdateSource::None;
    // The installed copy takes over: relaunched in window mode, exit code 2 in quiet mode.
    bool handover = false;
    // Handover in window mode: the installed copy is started and waited for.
    bool relaunch = false;
};

inline constexpr std::wstring_view kUpdateFromWebLine = L"Updating installer from web version";
inline constexpr std::wstring_view kIgnoreWebLine = L"Ignoring web version since it seems older";
inline constexpr std::wstring_view kUpdateFromThisLine = L"Updating installer from this version";

// The web archive wins when it is newer than the installed copy and at least as new as the running
// bundle; otherwise a running bundle that is not the installed copy replaces an installed copy that
// is not newer, and hands over in any case. Versions compare as signed numbers.
UpdateDecision decideUpdate(const UpdateCheck& check) noexcept;

}  // namespace qm
