// ReleaseInfoItem: the release-notes block of one release on the update screen: its version and date,
// a notice for preview releases with a bug-report mail link, and one paragraph or bullet point per
// line of the notes. The block of the chosen release is drawn in full colour, the others dimmed.
#pragma once

#include <functional>
#include <string>

#include <boost/shared_ptr.hpp>

#include "engine/release.h"
#include "ui/core/ui_component.h"

namespace qm {

class Label;
class VListContainer;

class ReleaseInfoItem : public UIComponent {
  public:
    static constexpr gfx::Color kDimmedAlertAlpha = 0x20000000;

    // Read directly by the update screen.
    Release release;
    bool selected = false;
    // Hands the notice's mail link to the desktop; tests record it instead.
    std::function<bool(const std::wstring&)> openLink;

    ReleaseInfoItem();
    ~ReleaseInfoItem() override;

    // Copies the release unless it has the version already shown.
    void setRelease(const Release& release);
    void setSelected(bool selected);

    const boost::shared_ptr<Label>& dateLabel() const { return dateLabel_; }
    const boost::shared_ptr<Label>& versionLabel() const { return versionLabel_; }
    // The preview notice (first, for a preview), then the notes' lines in a LazyLineList (none for
    // empty notes).
    const boost::shared_ptr<VListContainer>& notesList() const { return notesList_; }

    // The notice's text for the support address.
    static std::wstring previewNoticeText();

  private:
    void build();
    void onReleaseChanged();
    void onSelectedChanged();
    void onLinkClicked(Label& label, const std::wstring& name);

    boost::shared_ptr<Label> dateLabel_;
    boost::shared_ptr<Label> versionLabel_;
    boost::shared_ptr<VListContainer> notesList_;
};

}  // namespace qm
