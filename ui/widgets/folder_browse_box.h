// FolderBrowseBox: the folder field of the configuration screen. A white, black-framed single-line
// EditBox that scrolls sideways inside a Scroller, and a folder button that opens the folder chooser
// and puts the chosen folder into the field. Paths pass through the lossless path text, so a folder
// whose name is not UTF-8 is read back byte for byte.
#pragma once

#include <boost/filesystem/path.hpp>
#include <boost/shared_ptr.hpp>

#include "sdk/src/common/util/event_slot.h"
#include "ui/widgets/h_list_container.h"

namespace qm {

class EditBox;
class Scroller;
class TextButton;

class FolderBrowseBox : public HListContainer {
  public:
    static constexpr gfx::Color kInvalidBackground = 0xFF9A6767;
    static constexpr gfx::Color kInvalidBorder = 0xFF890000;

    // The text changed, and again once a chosen folder was put in.
    EventSlot<FolderBrowseBox&> changed;

    FolderBrowseBox();
    ~FolderBrowseBox() override;

    // Shows the path from its beginning.
    void setPath(const boost::filesystem::path& path);
    // The typed folder, byte for byte as setPath or the chooser gave it.
    boost::filesystem::path path() const;
    const boost::shared_ptr<EditBox>& editBox() const { return editBox_; }
    const UIComponent::Ptr& frame() const { return frame_; }
    const boost::shared_ptr<TextButton>& button() const { return button_; }
    // Draws the field in its error colours.
    void setInvalid(bool invalid);
    bool invalid() const { return invalid_; }

    // Runs the folder chooser (modal) and takes its answer; nothing while the box has no window.
    void browse();

    void update(const ChangeSet& changes) override;

  private:
    bool invalid_ = false;
    UIComponent::Ptr frame_;
    boost::shared_ptr<Scroller> scroller_;
    boost::shared_ptr<EditBox> editBox_;
    boost::shared_ptr<TextButton> button_;
    boost::shared_ptr<const int> handlerToken_;
};

}  // namespace qm
