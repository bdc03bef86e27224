// RunOutcome: what a run of product tasks set out to do, product by product, and the line that
// closes it: "Done!" only when every product's tasks ended Done and none was left out; otherwise the
// products that were not, by name.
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

    bool hasTasks() const;
    // Once every task has ended: "Done!", or one sentence for the products left out and one for those
    // whose tasks did not all end Done, each naming them in natural order.
    ClosingLine closingLine() const;
    // The closing line with every name.
    std::wstring closingMessage() const { return closingLine().text(); }
    bool allDone() const;

  private:
    struct Product {
        std::wstring name;
        std::vector<boost::shared_ptr<PluginTask>> tasks;
    };

    std::vector<std::wstring> unfinished() const;

    Kind kind_;
    std::uint32_t release_;
    std::vector<Product> products_;
    std::vector<std::wstring> leftOut_;
};

}  // namespace qm
