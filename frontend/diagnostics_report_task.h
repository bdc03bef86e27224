// DiagnosticsReportTask: makes the diagnostics report on a worker: lists what the report lists from
// the file system, then reads the log into it, so that the "Need help?" screen opens without waiting for
// either.
#pragma once

#include <memory>
#include <string>

#include "frontend/diagnostics_report.h"
#include "sdk/src/common/util/task.h"

namespace qm {

class DiagnosticsReportTask final : public Task {
  public:
    // inputs: everything but the log, gathered on the main thread where the services live; appendLog
    // adds the log to the report in place, on the task's worker.
    DiagnosticsReportTask(DiagnosticsReportInputs inputs, ReportLogAppender appendLog);

    // One step: the whole report; Done.
    TaskState run() override;

    // The whole report; read it once the task has ended Done.
    const std::shared_ptr<const std::string>& report() const noexcept { return report_; }

  private:
    DiagnosticsReportInputs inputs_;
    const ReportLogAppender appendLog_;
    std::shared_ptr<const std::string> report_;
};

}  // namespace qm
