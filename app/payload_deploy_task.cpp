/*
 * Wraps deployPayload as a task: a normal return becomes Done, and a std::exception becomes the
 * task's error and Failed.
 */
#include "app/payload_deploy_task.h"

#include <exception>

#include "engine/offline_payload.h"
#include "sdk/src/common/util/utf.h"

namespace qm {

// The constructor is private, so make_shared could not reach it; the new object goes straight into
// its owner.
boost::shared_ptr<PayloadDeployTask> PayloadDeployTask::create(const Paths& paths) {
    return boost::shared_ptr<PayloadDeployTask>(new PayloadDeployTask(paths));
}

PayloadDeployTask::PayloadDeployTask(const Paths& paths) : paths_(paths) {}

PayloadDeployTask::~PayloadDeployTask() = default;

TaskState PayloadDeployTask::run() {
    try {
        // The error is set before Failed is returned, so whoever sees that state finds the reason.
        deployPayload(paths_);
    } catch (const std::exception& e) {
        // The deployment's own text names the entry and the reason; "Unexpected error." would not.
        setError(Error(L"Could not unpack the offline payload '" + utf8ToWide(payloadPath(paths_).string()) +
                       L"': " + utf8ToWide(e.what())));
        return TaskState::Failed;
    }
    return TaskState::Done;
}

}  // namespace qm
