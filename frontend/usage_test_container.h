// UsageTestContainer: a warning band that names the running programs which have the engine loaded,
// as the registered UsageTester finds them, two lines of them at most and then how many more. Without
// a tester it stays an empty component.
#pragma once

#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "ui/core/ui_component.h"

namespace qm {

class WarningContainer;

class UsageTestContainer : public UIComponent {
  public:
    UsageTestContainer();
    ~UsageTestContainer() override;

    // While set, the band stays collapsed whatever the programs; a change rebuilds the text at the
    // next update pass.
    bool suppressed() const { return suppressed_; }
    void setSuppressed(bool suppressed) { setProperty(suppressed_, suppressed); }

    // Takes the names of a scan (in the tester's order, duplicates kept) and rebuilds the text.
    void setPrograms(const std::vector<std::wstring>& programs);
    // Collapses the band when suppressed or without programs, otherwise names the programs.
    void refreshWarning();

    const std::vector<std::wstring>& programs() const { return programs_; }
    // Empty when no UsageTester was registered at construction.
    const boost::shared_ptr<WarningContainer>& warning() const { return warning_; }

  private:
    // The names in order, as many as two lines of the narrowest band hold, then how many more.
    std::wstring namesText();

    bool suppressed_ = false;
    boost::shared_ptr<WarningContainer> warning_;
    std::vector<std::wstring> programs_;
};

}  // namespace qm
