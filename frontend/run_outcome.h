// RunOutcome: what a run of product tasks set out to do, product by product, and the line that
// closes it: "Done!" only when every product's tasks ended Done and none was left out; otherwise the
// products that were not, by name. A run stops at its first failure: a product whose task failed is
// named apart from those the run never came to.
#pragma once

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <string>
#include <vector>

#include "frontend/closing_line.h"
#include "sdk/src/common/util/plugin_task.h"

namespace qm {

class Plugin;

class RunOutcome {
  public:
    enum class Kind { Install, Uninstall, Move };

    // release: the release the run installs from (written into the text that names products it
    // lacks); 0 when there is none.
    RunOutcome(Kind kind, std::uint32_t release);

    // The tasks submitted for the product.
    void add(const Plugin& plugin, std::vector<boost::shared_ptr<PluginTask>> tasks);
    // The product was left out: the release has nothing of it to install or move.
    void leaveOut(const Plugin& plugin);
    // The run stopped before it came to the product: nothing of it was submitted.
    void notTried(const Plugin& plugin);

    bool hasTasks() const;
    // Once every task has ended: "Done!", or a sentence for each kind of product that was not done,
    // each naming them in natural order: left out, failed (a task of the product failed), not tried
    // (its tasks were cancelled behind a failure, or it was never submitted).
    ClosingLine closingLine() const;
    // The closing line with every name.
    std::wstring closingMessage() const { return closingLine().text(); }
    bool allDone() const;

  private:
    struct Product {
        std::wstring name;
        std::vector<boost::shared_ptr<PluginTask>> tasks;
    };

    // The products whose tasks did not all end Done: those with a failed task, and the others.
    void unfinished(std::vector<std::wstring>& failed, std::vector<std::wstring>& untried) const;

    Kind kind_;
    std::uint32_t release_;
    std::vector<Product> products_;
    std::vector<std::wstring> leftOut_;
    std::vector<std::wstring> notTried_;
};

}  // namespace qm
