// The diagnostics report that the "Need help?" screen shows and copies: the system, the data folder,
// the install locations, each product's installed versions, a listing of every plug-in folder and the
// whole log.
#pragma once

#include <boost/filesystem/path.hpp>
#include <functional>
#include <string>
#include <vector>

#include "engine/install_location.h"

namespace qm {

struct DiagnosticsReportInputs {
    struct Product {
        std::wstring displayName;
        // One path component: bundles are folder / (fileName + "." + extension).
        std::wstring fileName;
    };

    std::wstring systemName;
    boost::filesystem::path dataFolder;
    boost::filesystem::path oldDataFolder;
    std::vector<InstallLocation> locations;
    std::vector<Product> products;
};

// What the report reads from the services in force, all but the log: the system name, Paths, the
// registered Configuration and PluginRepository and the old data folder.
DiagnosticsReportInputs currentDiagnosticsReportInputs();

// Appends a log to the report's text in place, as the report holds it.
using ReportLogAppender = std::function<void(std::string& report)>;

// The report text as UTF-8, with the log that appendLog adds in place: the report's buffer holds the
// only copy of the log, which stays as compact as the file. Reads the file system (bundle versions,
// folder listings) while it runs; a folder that cannot be listed shows the error's text after its
// name. Always ends with "\n\n".
std::string diagnosticsReport(const DiagnosticsReportInputs& inputs, const ReportLogAppender& appendLog);

// The log file as a report holds it, read straight into the report's text.
void appendLogFileToReport(std::string& report);

}  // namespace qm
