#include "engine/offline_payload.h"

#include <fcntl.h>

#include <boost/filesystem/operations.hpp>

#include "engine/quoted_path.h"
#include "engine/zip_extraction.h"
#include "platform/linux/trusted_file.h"
#include "sdk/src/common/util/logging.h"
#include "sdk/src/common/util/paths.h"
#include "sdk/src/common/util/utf.h"

namespace qm {

namespace {

namespace fs = boost::filesystem;

// The copy that the self-updater keeps in the data folder, under either name, never takes a payload:
// any account can put one beside it.
bool launchedFromInstalledCopy(const Paths& paths) {
    for (const fs::path& copy : {installerAppPath(paths), legacyInstallerAppPath(paths)}) {
        boost::system::error_code error;
        if (fs::equivalent(paths.appBundle, copy, error)) {
            logInfo(L"Skipping payload check since launched from quillMarsh folder");
            return true;
        }
    }
    return false;
}

bool payloadExists(const fs::path& payload) {
    const fs::file_status status = fs::status(payload);
    return fs::exists(status) && !fs::is_directory(status);
}

// A payload decides what gets installed without a download, so only one that root or this user put
// there, and nobody else can change, is taken. Gives the open payload, or nothing with a warning.
UniqueFd openTrustedPayload(const fs::path& payload) {
    std::wstring problem;
    UniqueFd fd = openTrusted(AT_FDCWD, payload, TrustedKind::File, problem);
    if (!fd) {
        logWarning(L"Ignoring the offline payload: " + problem);
    }
    return fd;
}

}  // namespace

fs::path payloadPath(const Paths& paths) {
    return paths.appBundle.parent_path() / ".payload";
}

bool isPayloadPresent(const Paths& paths) {
    return !launchedFromInstalledCopy(paths) && payloadExists(payloadPath(paths)) &&
           openTrustedPayload(payloadPath(paths));
}

bool isPayloadPresent() {
    return isPayloadPresent(Paths::get());
}

void deployPayload(const Paths& paths) {
    if (launchedFromInstalledCopy(paths)) {
        return;
    }
    const fs::path payload = payloadPath(paths);
    if (!payloadExists(payload)) {
        logInfo(L"No payload found, continuing in online mode.");
        return;
    }
    UniqueFd fd = openTrustedPayload(payload);
    if (!fd) {
        return;
    }
    const fs::path cache = paths.dataFolder / "cache";
    logInfo(L"Deploying payload from " + utf8ToWide(payload.string()) + L" to " + quotedPathText(cache));
    extractZip(openZipArchive(std::move(fd), payload), payload, L"", cache, true, paths.dataFolder,
               ExtractedContent::Cache);
}

void deployPayload() {
    deployPayload(Paths::get());
}

}  // namespace qm
