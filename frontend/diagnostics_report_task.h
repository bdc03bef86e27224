// DiagnosticsReportTask: makes the diagnostics report on a worker: reads the log, then lists what the
// report lists from the file system, so that the "Need help?" screen opens without waiting for either.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "frontend/diagnostics_report.h"
#include "sdk/src/common/util/task.h"

namespace qm {

class DiagnosticsReportTask final : public Task {
  public:
    // Returns the log as the report holds it; runs on the task's worker.
    using LogReader = std::function<std::string()>;

    // inputs: everything but the log, gathered on the main thread where the services live.
    DiagnosticsReportTask(DiagnosticsReportInputs inputs, LogReader readLog);

    // One step: the log, then the whole report; Done.
    TaskState run() override;

    // The whole report; read it once the task has ended Done.
    const std::shared_ptr<const std::string>& report() const noexcept { return report_; }

  private:
    DiagnosticsReportInputs inputs_;
    const LogReader readLog_;
    std::shared_ptr<const std::string> report_;
};

}  // namespace qm
