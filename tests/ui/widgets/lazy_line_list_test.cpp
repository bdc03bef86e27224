#include "ui/widgets/lazy_line_list.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <memory>
#include <vector>

#include "ui/core/ui.h"
#include "ui/core/ui_root.h"

namespace qm {
namespace {

// Rows of a long text: one line high while there is no width, a thousand once the width comes.
class TallRows : public LazyLineList::Rows {
  public:
    explicit TallRows(int& built) : built_(built) {}
    std::size_t count() const override { return 200; }
    UIComponent::Ptr build(std::size_t) override {
        ++built_;
        return boost::make_shared<UIComponent>();
    }
    void measure(LazyLineList&, float width, std::vector<float>& heights) override {
        std::fill(heights.begin(), heights.end(), width > 0 ? 1000.0f : 15.0f);
    }

  private:
    int& built_;
};

// Before its width arrives the list builds nothing: a band's worth of one-line rows built then would
// be long texts laid out whole, only to be dropped.
TEST(LazyLineList, BuildsNoRowBeforeItHasAWidthAndThenOnlyTheRowsInView) {
    const auto ui = boost::make_shared<UI>();
    ui->root()->setFixedSize(0, 700);
    int built = 0;
    const auto list = boost::make_shared<LazyLineList>(std::make_unique<TallRows>(built));
    list->setHorizontalAlignment(UIComponent::kAlignFill);
    ui->root()->addChild(list);
    for (int pass = 0; pass < 3; ++pass)
        ui->processPendingUpdates();
    EXPECT_EQ(built, 0);
    EXPECT_TRUE(list->builtRows().empty());

    ui->root()->setFixedSize(800, 700);
    for (int pass = 0; pass < 3; ++pass)
        ui->processPendingUpdates();
    EXPECT_EQ(list->builtRows().size(), 1u);
    EXPECT_EQ(built, 1);
}

}  // namespace
}  // namespace qm
