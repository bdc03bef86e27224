#include "app/payload_deploy_task.h"

#include "engine/offline_payload.h"

namespace qm {

boost::shared_ptr<PayloadDeployTask> PayloadDeployTask::create(const Paths& paths) {
    return boost::shared_ptr<PayloadDeployTask>(new PayloadDeployTask(paths));
}

PayloadDeployTask::PayloadDeployTask(const Paths& paths) : paths_(paths) {}

PayloadDeployTask::~PayloadDeployTask() = default;

TaskState PayloadDeployTask::run() {
    deployPayload(paths_);
    return TaskState::Done;
}

}  // namespace qm
