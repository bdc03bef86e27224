// ReportLineRows: the diagnostics report as rows of a LazyLineList: one literal, word-wrapped label
// per line of the report, the text kept once as UTF-8 and widened only for the lines in view.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "ui/widgets/lazy_line_list.h"

namespace qm {

class Label;
class WrappedLabelHeight;

class ReportLineRows : public LazyLineList::Rows {
  public:
    // Lines are the parts between line feeds, empty ones included; a line feed's CR is no text.
    explicit ReportLineRows(std::shared_ptr<const std::string> report);
    ~ReportLineRows() override;

    // A report line's label before it is given its text.
    static boost::shared_ptr<Label> makeLabel();

    std::size_t count() const override { return starts_.size(); }
    UIComponent::Ptr build(std::size_t index) override;
    void measure(LazyLineList& list, float width, std::vector<float>& heights) override;

    std::wstring line(std::size_t index) const;

  private:
    std::string_view utf8Line(std::size_t index) const;

    // Where each line starts. A report holds at most the log's size limit and a listing of folders,
    // far below 4 GiB; whatever lay beyond would not be shown.
    using Offset = std::uint32_t;
    static constexpr std::size_t kMaxIndexed = std::numeric_limits<Offset>::max();

    std::shared_ptr<const std::string> report_;
    std::vector<Offset> starts_;
    boost::shared_ptr<Label> probe_;
    std::unique_ptr<WrappedLabelHeight> height_;
};

}  // namespace qm
