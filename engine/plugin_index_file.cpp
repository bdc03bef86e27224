#include "engine/plugin_index_file.h"

#include <string>

#include "sdk/src/common/util/atomic_file_writer.h"
#include "sdk/src/common/util/paths.h"

namespace qm {

namespace {

// Shared by the user's process and the elevated command process, like every data file.
constexpr mode_t kPluginIndexFileMode = 0666;

bool isWhiteSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool endsScalar(char c) {
    return isWhiteSpace(c) || c == ',' || c == ']' || c == '}' || c == ':';
}

// The readers of the file expect every value as text, as the list has always been written.
void appendCompactWithTextScalars(std::string_view json, std::string& out) {
    std::size_t i = 0;
    const std::size_t n = json.size();
    while (i < n) {
        const char c = json[i];
        if (isWhiteSpace(c)) {
            ++i;
        } else if (c == '"') {
            const std::size_t start = i++;
            while (i < n && json[i] != '"') {
                i += (json[i] == '\\' && i + 1 < n) ? 2 : 1;
            }
            i = i < n ? i + 1 : n;
            out.append(json, start, i - start);
        } else if (c == '{' || c == '}' || c == '[' || c == ']' || c == ',' || c == ':') {
            out.push_back(c);
            ++i;
        } else {
            const std::size_t start = i;
            while (i < n && !endsScalar(json[i])) {
                ++i;
            }
            out.push_back('"');
            out.append(json, start, i - start);
            out.push_back('"');
        }
    }
}

}  // namespace

boost::filesystem::path pluginIndexPath() {
    return Paths::get().dataFolder / "index.json";
}

void writePluginIndex(const boost::filesystem::path& file, std::string_view plugins) {
    std::string text = "{\"plugins\":";
    text.reserve(text.size() + plugins.size() + 3);
    appendCompactWithTextScalars(plugins, text);
    text += "}\n";
    // The list seldom changes from one start to the next: an identical file is kept, which spares the
    // window's start a write and a flush to disk before the catalogue is shown.
    if (!fileHolds(file, text, kPluginIndexFileMode)) {
        writeFileAtomically(file, text, kPluginIndexFileMode);
    }
}

}  // namespace qm
