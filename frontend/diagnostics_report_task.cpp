#include "frontend/diagnostics_report_task.h"

#include <utility>

namespace qm {

DiagnosticsReportTask::DiagnosticsReportTask(DiagnosticsReportInputs inputs, ReportLogAppender appendLog)
    : inputs_(std::move(inputs)), appendLog_(std::move(appendLog)) {}

TaskState DiagnosticsReportTask::run() {
    // The log goes straight into the report's text, which is then moved, never copied.
    report_ = std::make_shared<const std::string>(diagnosticsReport(inputs_, appendLog_));
    return TaskState::Done;
}

}  // namespace qm
