#include "engine/offline_payload.h"

#include <boost/filesystem/operations.hpp>

#include "engine/quoted_path.h"
#include "engine/zip_extraction.h"
#include "sdk/src/common/util/logging.h"
#include "sdk/src/common/util/paths.h"
#include "sdk/src/common/util/utf.h"

namespace qm {

namespace {

namespace fs = boost::filesystem;

// The copy that the self-updater keeps in the data folder never takes a payload.
bool launchedFromInstalledCopy(const Paths& paths) {
    if (fs::equivalent(paths.appBundle, installerAppPath(paths))) {
        logInfo(L"Skipping payload check since launched from quillMarsh folder");
        return true;
    }
    return false;
}

bool payloadExists(const fs::path& payload) {
    const fs::file_status status = fs::status(payload);
    return fs::exists(status) && !fs::is_directory(status);
}

}  // namespace

fs::path payloadPath(const Paths& paths) {
    return paths.appBundle.parent_path() / ".payload";
}

bool isPayloadPresent(const Paths& paths) {
    return !launchedFromInstalledCopy(paths) && payloadExists(payloadPath(paths));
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
    const fs::path cache = paths.dataFolder / "cache";
    logInfo(L"Deploying payload from " + utf8ToWide(payload.string()) + L" to " + quotedPathText(cache));
    extractZip(payload, L"", cache, true);
}

void deployPayload() {
    deployPayload(Paths::get());
}

}  // namespace qm
