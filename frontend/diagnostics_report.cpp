/*
 * Collects the data for a support report and turns it into one UTF-8 text.
 * currentDiagnosticsReportInputs copies what the services hold into a plain struct;
 * diagnosticsReport then works from that struct and the file system, so gathering and writing can
 * happen at different times. The text grows as a wide string, is converted once, and is then
 * handed to the caller's log appender, which extends the same buffer before the closing newlines
 * go on.
 */
#include "frontend/diagnostics_report.h"

#include <boost/filesystem/directory.hpp>
#include <boost/filesystem/operations.hpp>
#include <set>
#include <string_view>

#include "engine/configuration.h"
#include "engine/plugin_repository.h"
#include "engine/quoted_path.h"
#include "frontend/shown_name.h"
#include "frontend/system_name_text.h"
#include "platform/linux/bundle_info.h"
#include "sdk/src/common/util/context_scope.h"
#include "sdk/src/common/util/log_file_read.h"
#include "sdk/src/common/util/logging.h"
#include "sdk/src/common/util/old_data_folder.h"
#include "sdk/src/common/util/path_utils.h"
#include "sdk/src/common/util/paths.h"
#include "sdk/src/common/util/string_utils.h"
#include "sdk/src/common/util/utf.h"
#include "sdk/src/common/util/version.h"

namespace fs = boost::filesystem;

namespace qm {

namespace {

// Something of any type is there; a query that fails for another reason than absence counts as
// absent too.
bool objectExists(const fs::path& path) {
    boost::system::error_code error;
    // status follows symbolic links, so a link whose target is gone counts as absent. The
    // error_code overload keeps a failed query from throwing.
    const fs::file_type type = fs::status(path, error).type();
    return type != fs::file_not_found && type != fs::status_error;
}

std::wstring plainText(const fs::path& path) {
    return utf8ToWide(path.string());
}

std::wstring bundleVersionText(const fs::path& bundle) {
    return formatVersion(BundleInfo::fromBundle(bundle).version);
}

// The entries of one folder that belong to a product, each once per product whose file name begins
// its name, in the order the file system gives them.
void appendFolderListing(std::wstring& report, const fs::path& folder,
                         const std::vector<DiagnosticsReportInputs::Product>& products) {
    boost::system::error_code error;
    fs::directory_iterator entry(folder, error);
    // A folder that cannot be opened skips the loop. An error while advancing ends it, and the
    // entries listed so far stay in the report with the error text after them.
    while (!error && entry != fs::directory_iterator()) {
        const fs::path path = entry->path();
        const std::wstring name = utf8ToWide(path.filename().string());
        // There is no break after a match: with products "Alpha" and "Alpha Two", the entry "Alpha
        // Two.x" is listed twice.
        for (const auto& product : products) {
            if (!startsWith(name, product.fileName))
                continue;
            report += L"\n    ";
            report += quotedPathText(relativePath(folder, path, true));
            report += L" [" + bundleVersionText(path) + L"]";
        }
        entry.increment(error);
    }
    if (error)
        report += L"Error: " + utf8ToWide(error.message());
}

// What the report ends with, after the log.
constexpr std::string_view kReportEnd = "\n\n";

}  // namespace

DiagnosticsReportInputs currentDiagnosticsReportInputs() {
    DiagnosticsReportInputs inputs;
    inputs.systemName = systemNameText();
    inputs.dataFolder = Paths::get().dataFolder;
    inputs.oldDataFolder = oldDataFolderPath();
    inputs.locations = ContextScope::get<Configuration>()->locations;
    for (const auto& plugin : ContextScope::get<PluginRepository>()->plugins())
        inputs.products.push_back({shownName(*plugin), plugin->fileName()});
    return inputs;
}

void appendLogFileToReport(std::string& report) {
    // Passes 2, the length of the ending that diagnosticsReport appends right after the log.
    appendLogFileUtf8(report, kReportEnd.size());
}

std::string diagnosticsReport(const DiagnosticsReportInputs& inputs, const ReportLogAppender& appendLog) {
    std::wstring report = L"System Info:\n  " + inputs.systemName;

    report += L"\n\nConfiguration info:\n";
    report += L"  Quillmarsh - " + quotedPathText(inputs.dataFolder) + L"\n";
    if (objectExists(inputs.oldDataFolder))
        report += L"  Old Quillmarsh folder present.\n";
    // Locations that share a folder lead to one listing, and the set puts the folders in path
    // order. Disabled locations go in too, so their folders are still scanned although their own
    // line says "Disabled".
    std::set<fs::path> scanFolders;
    for (const InstallLocation& location : inputs.locations) {
        scanFolders.insert(location.folder);
        report += L"  " + location.displayName + L" - '" +
                  (location.enabled ? plainText(location.folder) : std::wstring(L"Disabled")) + L"'\n";
    }

    report += L"\n\nPlugin info:";
    for (const auto& product : inputs.products) {
        report += L"\n  " + product.displayName + L" - ";
        // Disabled locations are looked at as well, so a copy left behind in one still shows up. A
        // product found nowhere keeps its line with nothing after the dash.
        for (const InstallLocation& location : inputs.locations) {
            const fs::path bundle = bundlePath(location, product.fileName);
            if (objectExists(bundle))
                report += L" " + location.displayName + L"[" + bundleVersionText(bundle) + L"]";
        }
    }

    report += L"\n\nPlugin scan:";
    for (const fs::path& folder : scanFolders) {
        report += L"\n  " + plainText(folder);
        appendFolderListing(report, folder, inputs.products);
        report += L"\n";
    }

    report += L"\n\nLog:\n";
    // Converted before the log is added, so the log does not pass through the wide string.
    std::string text = wideToUtf8(report);
    // appendLog must hold a function; calling an empty std::function throws.
    appendLog(text);
    text += kReportEnd;
    return text;
}

}  // namespace qm
