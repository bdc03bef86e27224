// FixScreen: the repair screen. It shows what the installation scan found, a paragraph per kind of
// problem, and one fix per kind: trash the old data folder, delete the old product's bundles,
// reinstall products that miss files, delete duplicate bundles folder by folder. Every fix but the
// reinstall rescans and rebuilds the page on the spot. Main thread only.
#pragma once

#include <boost/filesystem/path.hpp>
#include <boost/shared_ptr.hpp>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "frontend/fix_screen_scan.h"
#include "sdk/src/common/util/event_slot.h"
#include "ui/core/ui_component.h"

namespace qm {

class Plugin;
class VListContainer;

class FixScreen : public UIComponent, public FixScreenScan {
  public:
    // Fired by Done with the screen.
    EventSlot<FixScreen&> done;
    // Fired by Repair with the products that miss files, in catalogue order; the page stays as it is.
    EventSlot<const std::vector<boost::shared_ptr<Plugin>>&> reinstallRequested;
    // Bundles a delete fix tried to remove since the last rebuild.
    std::set<std::string> attemptedPaths;
    // Moves a file or folder to the user's trash; true when it is there now.
    std::function<bool(const boost::filesystem::path&)> trash;

    // Scans (forced) and builds the page.
    FixScreen();
    ~FixScreen() override;

    // Rescans and rebuilds the whole page.
    void rebuild();

    // The fixes. Each runs to its end on the spot, then rebuilds (except repair).
    void trashOldDataFolder(const std::string& folder);
    void removeOldInstall();
    void repair();
    void cleanDuplicates(const std::string& folder);
    void openProductPage();

    // The scrolled page of the last rebuild.
    const boost::shared_ptr<VListContainer>& page() const { return page_; }

  private:
    // Deletes each path with the command client in force; a failure is logged as the warning's
    // start, the path, "': " and the error.
    void deleteBundles(const std::vector<std::string>& paths, const std::wstring& warning);
    void buildPage(const std::vector<boost::shared_ptr<Plugin>>& inconsistent,
                   const std::set<std::wstring>& missingTexts);
    bool anyAttempted(const std::vector<std::string>& paths) const;
    static boost::shared_ptr<UIComponent> pathGrid();
    void addPathRow(UIComponent& grid, const std::wstring& buttonText, const std::string& folder,
                    std::function<void()> fix);
    void addCleanUpAlert();
    void onDone();

    boost::shared_ptr<VListContainer> page_;
};

}  // namespace qm
