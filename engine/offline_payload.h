// The offline payload: a zip archive named ".payload" beside the application bundle, holding
// download-cache files under their cache paths. When it is there the program runs offline, and the
// self-updater unpacks it into the download cache at start-up.
#pragma once

#include <boost/filesystem/path.hpp>

namespace qm {

struct Paths;

// The appBundle's folder / ".payload".
boost::filesystem::path payloadPath(const Paths& paths);

// False when the running bundle is the installed copy in the data folder, under its name or the
// legacy one (logs "Skipping payload check since launched from quillMarsh folder"); otherwise true
// when something other than a folder exists at the payload path and it is a regular file owned by
// root or the running user that group and others cannot write (else a warning and false). Throws
// boost::filesystem::filesystem_error when the payload path cannot be queried. Uses Paths::get().
bool isPayloadPresent();
bool isPayloadPresent(const Paths& paths);

// Unpacks the payload into dataFolder / "cache" as data files, replacing files of the same name and
// removing the ".meta" file beside each, in this process; the way from the data folder down is never
// taken through a link. Only logs when the running bundle is the installed copy, no payload is there
// or it is not trusted (as isPayloadPresent). Throws what extractZip throws. Uses Paths::get().
void deployPayload();
void deployPayload(const Paths& paths);

}  // namespace qm
