#include "frontend/diagnostics_report_task.h"

#include <utility>

namespace qm {

DiagnosticsReportTask::DiagnosticsReportTask(DiagnosticsReportInputs inputs, LogReader readLog)
    : inputs_(std::move(inputs)), readLog_(std::move(readLog)) {}

TaskState DiagnosticsReportTask::run() {
    inputs_.log = readLog_();
    report_ = std::make_shared<const std::string>(diagnosticsReport(inputs_));
    // The log is in the report now; the task is kept until it is handed back.
    inputs_.log = std::string();
    return TaskState::Done;
}

}  // namespace qm
