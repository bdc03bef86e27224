#include "engine/usage_tester.h"

#include <boost/weak_ptr.hpp>
#include <utility>

#include "engine/engine_users.h"

namespace qm {

namespace {

constexpr int kIdleSleepMs = 1000;

}  // namespace

UsageTester::UsageTester() : UsageTester(engineExecutablePath()) {}

UsageTester::UsageTester(boost::filesystem::path enginePath)
    : UsageTester([path = std::move(enginePath)] { return listEngineUsers(path); }, kScanPause,
                  kNextScanDelay) {}

UsageTester::UsageTester(ProgramLister lister, std::chrono::milliseconds scanPause,
                         std::chrono::milliseconds nextScanDelay)
    : lister_(std::move(lister)),
      scanPause_(scanPause),
      nextScanDelay_(nextScanDelay),
      queue_(false, kIdleSleepMs) {
    // One worker for the tester's life: it sleeps between scans, where a worker of an auto-start
    // queue would end after each scan and a new thread start for the next.
    queue_.start();
    scan();
    timer_.fired.then(tokens_.eventToken(), this, &UsageTester::scan);
}

UsageTester::~UsageTester() {
    programs_.clear();
    timer_.stop();
    // Cancels the running scan, which ends its pause, and joins the worker; the ended scan is
    // released without its event.
    queue_.stop(true);
}

void UsageTester::scan() {
    const auto task = UsageTestTask::create(lister_, scanPause_);
    task->finished.then(tokens_.eventToken(), this, &UsageTester::onScanDone);
    queue_.post(task);
}

void UsageTester::onScanDone(Task& task) {
    // The list is taken whatever the state: a failed scan found nothing.
    programs_ = static_cast<UsageTestTask&>(task).programs();
    // A handler may destroy the tester (the warning closes with the window).
    const boost::weak_ptr<void const> alive = tokens_.eventToken();
    changed.emit(programs_);
    if (alive.expired()) {
        return;
    }
    timer_.start(static_cast<int>(nextScanDelay_.count()), false);
}

}  // namespace qm
