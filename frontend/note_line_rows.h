// NoteLineRows: the lines of a release's notes as rows of a LazyLineList: a word-wrapped label per
// line (its mark-up read), or a bullet point with a dot for a line that starts with "* ".
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "engine/shared_text.h"
#include "ui/widgets/lazy_line_list.h"

namespace qm {

class Label;
class WrappedLabelHeight;

class NoteLineRows : public LazyLineList::Rows {
  public:
    // The rows share the notes' block, widening only the lines they measure or build. Lines are read
    // as a stream reads them: a last line without a line feed counts, a final line feed adds no line.
    explicit NoteLineRows(SharedUtf8Text notes);
    ~NoteLineRows() override;

    // A label of the notes: lines start at the left and wrap at words.
    static boost::shared_ptr<Label> wrappedLabel();

    static bool hasLines(const SharedUtf8Text& notes) { return !notes.empty(); }

    const SharedUtf8Text& notes() const { return notes_; }

    std::size_t count() const override { return starts_.size(); }
    UIComponent::Ptr build(std::size_t index) override;
    void measure(LazyLineList& list, float width, std::vector<float>& heights) override;

  private:
    std::string_view line(std::size_t index) const;

    const SharedUtf8Text notes_;
    std::vector<std::size_t> starts_;
    boost::shared_ptr<Label> paragraphProbe_;
    boost::shared_ptr<Label> bulletProbe_;
    std::unique_ptr<WrappedLabelHeight> paragraphHeight_;
    std::unique_ptr<WrappedLabelHeight> bulletHeight_;
};

}  // namespace qm
