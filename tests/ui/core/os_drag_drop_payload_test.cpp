/*
 * Checks that a payload made from an OS drag record still gives the record back after being copied
 * to its base type, and that a component accepts it only when its styles hold a filter for that
 * record type.
 */
#include "ui/core/os_drag_drop_payload.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(OSDragDropMetaModePayload, CarriesItsRecordAndAcceptsOnlyComponentsFilteringForIt) {
    auto record = boost::make_shared<OsDragRecord>();
    record->paths = {"/tmp/a.zip"};
    const OSDragDropMetaModePayload payload(record);
    // The UI keeps a copy of the base part: the record travels with it.
    const MetaModePayload copy = payload;
    EXPECT_EQ(OSDragDropMetaModePayload::record(copy), record);
    // The lookup depends on the payload's content: an empty payload and one holding an int both
    // give null.
    EXPECT_EQ(OSDragDropMetaModePayload::record(emptyPayload), nullptr);
    EXPECT_EQ(OSDragDropMetaModePayload::record(MetaModePayload::make(boost::make_shared<int>(1))), nullptr);

    StyleCollection unfiltered;
    StyleCollection filtering;
    filtering.set<styles::MetaModeFilter<OsDragRecord>>(true);
    StyleCollection inheriting;
    inheriting.set<styles::InheritedMetaModeFilter<OsDragRecord>>(true);
    StyleCollection otherKind;
    otherKind.set<styles::MetaModeFilter<int>>(true);
    EXPECT_FALSE(copy.accepts(unfiltered));
    EXPECT_TRUE(copy.accepts(filtering));
    EXPECT_TRUE(copy.accepts(inheriting));
    EXPECT_FALSE(copy.accepts(otherKind));
}

}  // namespace
}  // namespace qm
