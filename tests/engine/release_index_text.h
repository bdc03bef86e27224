// releaseIndexText: every record a ReleaseIndex holds written out as text, one field a line, so that
// two reads can be compared whole (and a difference shown where it lies).
#pragma once

#include <sstream>
#include <string>

#include "engine/release_index.h"
#include "sdk/src/common/util/utf.h"

namespace qm::test {

// Nothing is sorted here, so the text follows the iteration order of each container, and the same
// records held in another order give a different text. Passing false for withNotes drops the notes
// line of each release, so indexes that differ only in their notes compare equal.
inline std::string releaseIndexText(const ReleaseIndex& index, bool withNotes = true) {
    std::ostringstream out;
    const auto list = [&out](const auto& names) {
        // The space goes before each name, so an empty list still ends its line cleanly with just
        // the label.
        for (const SharedText& name : names) {
            out << ' ' << wideToUtf8(name.str());
        }
        out << '\n';
    };
    for (const Release& release : index.releases) {
        out << "release " << release.version << " day " << release.day << " preview " << release.preview
            << '\n';
        if (withNotes) {
            out << "  notes " << release.notes.str() << '\n';
        }
        for (const auto& [name, file] : release.dependencies) {
            out << "  dependency " << wideToUtf8(name.str()) << " = " << wideToUtf8(file) << '\n';
        }
        for (const auto& [id, package] : release.packages) {
            // The text stops after "needs" without a newline because list adds the names and ends
            // the line, as it does for "formats".
            out << "  package " << wideToUtf8(id.str()) << ": " << package.packageMac << " presets "
                << package.packagePresets << "\n    needs";
            list(package.dependencies);
            out << "    formats";
            list(package.formats);
        }
    }
    for (const auto& plugin : index.plugins) {
        out << "plugin " << wideToUtf8(plugin->id()) << " name " << wideToUtf8(plugin->displayName())
            << " file " << wideToUtf8(plugin->fileName()) << " tag " << wideToUtf8(plugin->tagLine())
            << " colour " << plugin->color() << " free " << plugin->free() << "\n  versions";
        for (const std::uint32_t version : plugin->releaseVersions()) {
            out << ' ' << version;
        }
        out << "\n  formats";
        for (const std::wstring& format : plugin->formats()) {
            out << ' ' << wideToUtf8(format);
        }
        out << '\n';
    }
    // An unset value prints as (none), which keeps it apart from one that is set but empty.
    out << "newest plugins " << (index.newestPlugins ? *index.newestPlugins : "(none)") << '\n';
    return out.str();
}

}  // namespace qm::test
