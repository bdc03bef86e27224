/*
 * Turns three version numbers and a few flags into one plan without touching files: the web
 * archive is judged first, the running bundle only when that gave no source.
 */
#include "app/update_decision.h"

namespace qm {

UpdateDecision decideUpdate(const UpdateCheck& check) noexcept {
    UpdateDecision decision;
    if (check.downloadDone) {
        // With E=5, T=7 and W=6 the archive beats the installed copy but not this bundle, so it is
        // ignored and the bundle becomes the source below.
        if (check.webVersion > check.existingVersion && check.webVersion >= check.thisVersion) {
            decision.webLine = kUpdateFromWebLine;
            decision.source = UpdateSource::WebArchive;
            decision.handover = true;
        } else {
            decision.webLine = kIgnoreWebLine;
        }
    }
    if (decision.source == UpdateSource::None && !check.launchedFromInstalledCopy) {
        // An installed copy newer than this bundle is not replaced, only run instead.
        if (check.thisVersion >= check.existingVersion) {
            decision.bundleLine = kUpdateFromThisLine;
            decision.source = UpdateSource::RunningBundle;
        }
        decision.handover = true;
    }
    decision.relaunch = decision.handover && !check.quiet;
    return decision;
}

}  // namespace qm
