/*
 * Gathers the products of a run as it is set up, then sorts them by outcome when asked for the
 * closing line. Names are copied on entry but tasks stay shared, so each query reads the task
 * states of that moment, and an answer is final only after the tasks have ended. Both allDone()
 * and closingLine() sort through unfinished(), which keeps them agreed on what counts as done.
 */
#include "frontend/run_outcome.h"

#include <algorithm>
#include <utility>

#include "engine/plugin.h"
#include "frontend/shown_name.h"
#include "sdk/src/common/util/version.h"

namespace qm {

RunOutcome::RunOutcome(Kind kind, std::uint32_t release) : kind_(kind), release_(release) {}

void RunOutcome::add(const Plugin& plugin, std::vector<boost::shared_ptr<PluginTask>> tasks) {
    // An empty task list is accepted, and such a product counts as done, because neither test in
    // unfinished() can hold for it.
    products_.push_back({shownName(plugin), std::move(tasks)});
}

void RunOutcome::leaveOut(const Plugin& plugin) {
    leftOut_.push_back(shownName(plugin));
}

void RunOutcome::notTried(const Plugin& plugin) {
    notTried_.push_back(shownName(plugin));
}

// Products added with empty task lists do not count, so this can be false although add() was
// called.
bool RunOutcome::hasTasks() const {
    return std::any_of(products_.begin(), products_.end(),
                       [](const Product& product) { return !product.tasks.empty(); });
}

// Appends to both vectors without clearing them; closingLine() depends on this when it passes
// names already collected.
void RunOutcome::unfinished(std::vector<std::wstring>& failed, std::vector<std::wstring>& untried) const {
    const auto any = [](const Product& product, auto holds) {
        return std::any_of(product.tasks.begin(), product.tasks.end(),
                           [&](const auto& task) { return holds(task->state()); });
    };
    for (const Product& product : products_) {
        // Failure is tested first, so a product with one task Done, one Failed and one never run
        // is named once, as failed.
        if (any(product, [](TaskState state) { return state == TaskState::Failed; }))
            failed.push_back(product.name);
        else if (any(product, [](TaskState state) { return state != TaskState::Done; }))
            untried.push_back(product.name);
    }
}

bool RunOutcome::allDone() const {
    std::vector<std::wstring> failed;
    std::vector<std::wstring> untried;
    unfinished(failed, untried);
    return leftOut_.empty() && notTried_.empty() && failed.empty() && untried.empty();
}

ClosingLine RunOutcome::closingLine() const {
    // Returning here means that, with all tasks ended, at least one of the groups below has a name
    // and the line is not empty.
    if (allDone())
        return ClosingLine(L"Done!");
    // Without a release (no engine installed) there is nothing to say why.
    const std::wstring lacking =
        release_ != 0 ? L", version " + formatVersion(release_) + L" does not include: " : L": ";
    std::wstring leftOut;
    std::wstring failed;
    switch (kind_) {
        case Kind::Install:
            leftOut = L"Not installed" + lacking;
            failed = L"Could not install: ";
            break;
        case Kind::Uninstall:
            leftOut = L"Not uninstalled: ";
            failed = L"Could not uninstall: ";
            break;
        case Kind::Move:
            leftOut = L"Left in the old folders" + lacking;
            failed = L"Left in the old folders, could not move: ";
            break;
    }
    std::vector<std::wstring> failedNames;
    // A copy, so that the never submitted products share one sentence with those whose tasks did
    // not finish, while notTried_ itself stays unchanged for a later call.
    std::vector<std::wstring> untried = notTried_;
    unfinished(failedNames, untried);
    // The failure that stopped the run may be no product's (the engine's own task): the error
    // dialog names it then.
    const wchar_t* const afterFailure =
        failedNames.empty() ? L"Not tried after a failure: " : L"Not tried after that failure: ";
    std::vector<ClosingLine::Sentence> sentences;
    if (!leftOut_.empty())
        sentences.push_back({leftOut, ClosingLine::inListOrder(leftOut_)});
    if (!failedNames.empty())
        sentences.push_back({failed, ClosingLine::inListOrder(std::move(failedNames))});
    if (!untried.empty())
        sentences.push_back({afterFailure, ClosingLine::inListOrder(std::move(untried))});
    return ClosingLine(std::move(sentences));
}

}  // namespace qm
