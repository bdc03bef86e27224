/*
 * Checks MetaModePayload, which bundles a shared object with its class identity and a tester that
 * decides, from a component's style collection, whether the component accepts the payload. Two
 * filter styles exist for each payload class, an own one and an inherited form, and the tests walk
 * through their combinations. They also check that filters for a different class are ignored and
 * that the empty payload, which has no tester, is accepted everywhere.
 */
#include "ui/core/meta_mode_payload.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <optional>
#include <typeinfo>

namespace qm {
namespace {

struct FileDrag {
    int files = 3;
};
// Needs no content: only its being a distinct type matters, since the filter styles are selected
// by class.
struct OtherDrag {};

// A tag's state in a component's collection: absent, or present with its flag and effective value.
struct Filter {
    bool present = false;
    bool isExplicit = false;
    bool value = false;
};

template <class Tag>
void put(StyleCollection& collection, const Filter& filter) {
    // Returning before get leaves the collection untouched, which is what an absent filter means
    // here.
    if (!filter.present)
        return;
    StyleValueImpl<Tag>& held = collection.get<Tag>();
    // The flag also picks the slot that receives the value: an explicit filter writes its own
    // value, any other the inherited value. A row such as {true, false, true} therefore holds true
    // purely by inheritance.
    held.setExplicit(filter.isExplicit);
    (filter.isExplicit ? held.ownValue() : held.inheritedValue()) = filter.value;
}

TEST(MetaModePayload, MadeForAClassCarriesItsIdentityObjectAndTester) {
    const auto object = boost::make_shared<FileDrag>();
    const MetaModePayload payload = MetaModePayload::make(object);
    // An assertion that stops the test, because the next line dereferences the pointer.
    ASSERT_NE(payload.type, nullptr);
    EXPECT_EQ(*payload.type, typeid(FileDrag));
    // Comparing addresses shows that the payload shares the caller's object instead of holding a
    // copy.
    EXPECT_EQ(payload.object.get(), object.get());
    ASSERT_TRUE(payload.tester);
}

TEST(MetaModePayload, TesterAcceptsTheOwnFilterOnlyWhenExplicitElseTheInheritedOne) {
    const Filter absent;
    const Filter explicitTrue{true, true, true};
    const Filter explicitFalse{true, true, false};
    const Filter inheritedTrue{true, false, true};
    const Filter inheritedFalse{true, false, false};
    struct Case {
        const char* what;
        Filter own;
        Filter inherited;
        bool accepted;
    };
    // The two filters are alternatives, and either can accept. The own filter counts only when
    // explicit, so a true that it merely inherited is refused, while the inherited form accepts in
    // both cases. In the last row the own filter says no, yet the inherited form still accepts: an
    // own false is not a veto.
    const Case cases[] = {
        {"neither", absent, absent, false},
        {"own explicit true", explicitTrue, absent, true},
        {"own explicit true beats inherited false", explicitTrue, explicitFalse, true},
        {"own only inherited true", inheritedTrue, absent, false},
        {"own explicit false", explicitFalse, absent, false},
        {"inherited form, explicit true", absent, explicitTrue, true},
        {"inherited form, inherited true", absent, inheritedTrue, true},
        {"inherited form false", absent, inheritedFalse, false},
        {"own false, inherited form true", explicitFalse, inheritedTrue, true},
    };
    const MetaModePayload payload = MetaModePayload::make(boost::make_shared<FileDrag>());
    for (const Case& c : cases) {
        // A new collection for each row, so that a filter put by one row cannot leak into a row
        // where it is absent.
        StyleCollection collection;
        put<styles::MetaModeFilter<FileDrag>>(collection, c.own);
        put<styles::InheritedMetaModeFilter<FileDrag>>(collection, c.inherited);
        EXPECT_EQ(payload.tester->test(collection), c.accepted) << c.what;
    }
}

TEST(MetaModePayload, FiltersForAnotherPayloadClassDoNotCount) {
    StyleCollection collection;
    collection.set<styles::MetaModeFilter<OtherDrag>>(true);
    collection.set<styles::InheritedMetaModeFilter<OtherDrag>>(true);
    // The same collection refuses one payload and accepts the other, so the refusal comes from the
    // class and not from the stored values.
    EXPECT_FALSE(MetaModePayload::make(boost::make_shared<FileDrag>()).tester->test(collection));
    EXPECT_TRUE(MetaModePayload::make(boost::make_shared<OtherDrag>()).tester->test(collection));
}

TEST(MetaModePayload, TheEmptyPayloadHoldsNothingAndAcceptsEveryComponent) {
    EXPECT_EQ(emptyPayload.type, nullptr);
    EXPECT_FALSE(emptyPayload.object);
    EXPECT_FALSE(emptyPayload.tester);

    StyleCollection unfiltered;
    // Refuses through both filter forms, the strongest refusal a component can express, and the
    // empty payload must still get through.
    StyleCollection refusing;
    refusing.set<styles::MetaModeFilter<FileDrag>>(false);
    refusing.set<styles::InheritedMetaModeFilter<FileDrag>>(false);
    StyleCollection accepting;
    accepting.set<styles::MetaModeFilter<FileDrag>>(true);
    const MetaModePayload drag = MetaModePayload::make(boost::make_shared<FileDrag>());
    for (const StyleCollection* collection : {&unfiltered, &refusing, &accepting}) {
        EXPECT_TRUE(emptyPayload.accepts(*collection));
        // The address comparison gives the expected result: false for the first two collections
        // and true only for accepting.
        EXPECT_EQ(drag.accepts(*collection), collection == &accepting);
    }
}

}  // namespace
}  // namespace qm
