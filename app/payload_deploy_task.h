// PayloadDeployTask: unpacks the offline payload lying beside the running bundle into the download
// cache, on the self-updater's queue, before anything is downloaded.
#pragma once

#include <boost/shared_ptr.hpp>

#include "sdk/src/common/util/paths.h"
#include "sdk/src/common/util/task.h"

namespace qm {

class PayloadDeployTask : public Task {
  public:
    // Uses the given locations (Paths::get() in the program).
    static boost::shared_ptr<PayloadDeployTask> create(const Paths& paths);
    ~PayloadDeployTask() override;

    // deployPayload, then Done. A deployment that stops part way fails the task with "Could not
    // unpack the offline payload '<payload>': " + the deployment's text (which names the entry and
    // the reason); what was unpacked before stays.
    TaskState run() override;

  private:
    explicit PayloadDeployTask(const Paths& paths);

    const Paths paths_;
};

}  // namespace qm
