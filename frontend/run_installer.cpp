#include "frontend/run_installer.h"

#include "sdk/src/common/util/context_scope.h"
#include "sdk/src/common/util/logging.h"
#include "sdk/src/common/util/task_executor.h"
#include "sdk/src/common/util/warning_echo.h"

namespace qm {

void runInstaller() {
    {
        // Nothing else would tell whoever started the program without "--quiet".
        const WarningEcho echo;
        logWarning(
            L"The installer window is not available in this build; use --quiet for an unattended run.");
    }
    ContextScope::get<TaskExecutor>()->stop();
}

}  // namespace qm
