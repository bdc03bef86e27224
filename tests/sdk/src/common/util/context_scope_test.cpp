/*
 * Tests ContextScope, which registers pointers to services by type and takes them back when the
 * scope ends. Lookups are static: get<T>() returns the latest registration of T still in force,
 * whichever scope made it. Since that state is shared, each test declares its scopes after the
 * services they point to, or ends them itself, and so leaves nothing registered.
 */
#include "sdk/src/common/util/context_scope.h"

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace qm {
namespace {

// Service types of their own, so no test sees another's registrations.
struct Loader {
    int id = 0;
};
struct Api {};
struct Queue {};
struct Untouched {};
// Must stay unregistered in this program, as a test relies on the lookup failing.
struct NeverRegistered {};

TEST(ContextScope, NestedScopeCoversTheOuterRegistrationAndRestoresIt) {
    Loader outer{1};
    Loader inner{2};
    ContextScope outerScope;
    outerScope.add(&outer);
    {
        ContextScope innerScope;
        innerScope.add(&inner);
        EXPECT_EQ(ContextScope::get<Loader>(), &inner);
    }
    EXPECT_EQ(ContextScope::get<Loader>(), &outer);
}

TEST(ContextScope, EndingAScopeRemovesExactlyItsRegistrations) {
    Loader loader;
    Api api;
    Queue queue;
    Untouched untouched;
    Loader earlierLoader;
    ContextScope before(&untouched, &earlierLoader);
    {
        ContextScope scope(&loader, &api, &queue);
        EXPECT_EQ(ContextScope::get<Loader>(), &loader);
        EXPECT_EQ(ContextScope::get<Api>(), &api);
        EXPECT_EQ(ContextScope::get<Queue>(), &queue);
        // The covered registration stays stored beneath the new one, hence 2.
        EXPECT_EQ(ContextScope::TypeStorage<Loader>::size(), 2u);
    }
    EXPECT_FALSE(ContextScope::isRegistered<Api>());
    EXPECT_FALSE(ContextScope::isRegistered<Queue>());
    EXPECT_EQ(ContextScope::get<Loader>(), &earlierLoader);
    EXPECT_EQ(ContextScope::get<Untouched>(), &untouched);
}

TEST(ContextScope, TwoRegistrationsOfOneTypeInOneScope) {
    Loader before{0};
    Loader first{1};
    Loader second{2};
    ContextScope outer(&before);
    {
        // Services are added in the order given, so the second covers the first. When the scope
        // ends, both must go, not just the one on top.
        ContextScope scope(&first, &second);
        EXPECT_EQ(ContextScope::get<Loader>()->id, 2);
    }
    EXPECT_EQ(ContextScope::TypeStorage<Loader>::size(), 1u);
    EXPECT_EQ(ContextScope::get<Loader>(), &before);
}

TEST(ContextScope, EmptyScopeTouchesNothing) {
    Loader loader;
    ContextScope outer(&loader);
    { ContextScope const empty; }
    EXPECT_EQ(ContextScope::TypeStorage<Loader>::size(), 1u);
    EXPECT_EQ(ContextScope::get<Loader>(), &loader);
}

TEST(ContextScope, LookupWithoutRegistrationThrowsNamingTheType) {
    EXPECT_FALSE(ContextScope::isRegistered<NeverRegistered>());
    try {
        ContextScope::get<NeverRegistered>();
        FAIL() << "no exception";
    } catch (std::logic_error const& e) {
        // Searches for the name as a part, since the compiler may decorate type names.
        EXPECT_NE(std::string(e.what()).find("NeverRegistered"), std::string::npos) << e.what();
    }
}

TEST(ContextScope, IsRegisteredFollowsTheScopes) {
    Api api;
    EXPECT_FALSE(ContextScope::isRegistered<Api>());
    {
        ContextScope scope(&api);
        EXPECT_TRUE(ContextScope::isRegistered<Api>());
        EXPECT_FALSE(ContextScope::isRegistered<Queue>());
    }
    EXPECT_FALSE(ContextScope::isRegistered<Api>());
}

TEST(ContextScope, NullServiceIsRefused) {
    ContextScope scope;
    EXPECT_THROW(scope.add(static_cast<Api*>(nullptr)), std::invalid_argument);
    EXPECT_FALSE(ContextScope::isRegistered<Api>());
    // The refused service must not be counted, or the scope would later remove a registration it
    // never made.
    EXPECT_EQ(scope.registrationCount(), 0u);
}

// A service that notes at its death whether it was still the one in force.
struct Tracked {
    std::vector<std::string>* deaths;
    std::string name;
    // Runs while the object still exists, so comparing its address with the registered one is
    // valid. The vector must outlive the object.
    ~Tracked() {
        bool const stillInForce =
            ContextScope::isRegistered<Tracked>() && ContextScope::get<Tracked>() == this;
        deaths->push_back(name + (stillInForce ? " still registered" : " unregistered"));
    }
};

TEST(ContextScope, OneScopePerObjectPopsEachRegistrationBeforeItsObjectDies) {
    std::vector<std::string> deaths;
    {
        // Locals are destroyed in reverse order: secondScope, second, firstScope, first. With both
        // scopes declared after both objects, the order would still hold; with a scope before its
        // object, the object would die registered.
        Tracked first{&deaths, "first"};
        ContextScope firstScope(&first);
        Tracked second{&deaths, "second"};
        ContextScope secondScope(&second);
        EXPECT_EQ(ContextScope::get<Tracked>(), &second);
    }
    EXPECT_EQ(deaths, (std::vector<std::string>{"second unregistered", "first unregistered"}));
    EXPECT_FALSE(ContextScope::isRegistered<Tracked>());
}

TEST(ContextScope, ExplicitPopEndsTheLatestRegistrationOfTheScope) {
    Loader loader;
    Api api;
    ContextScope scope(&loader, &api);
    // Api was added last, so it is the first to go.
    scope.pop();
    EXPECT_FALSE(ContextScope::isRegistered<Api>());
    EXPECT_EQ(ContextScope::get<Loader>(), &loader);
    scope.pop();
    EXPECT_FALSE(ContextScope::isRegistered<Loader>());
    scope.pop();  // nothing left: no effect on other scopes
    EXPECT_EQ(scope.registrationCount(), 0u);
}

TEST(ContextScope, ScopesEndedOutOfOrderKeepTheOthersRegistration) {
    Loader outer{1};
    Loader inner{2};
    // Held by pointer so that the outer scope can end before the inner one, against the usual
    // nesting.
    auto outerScope = std::make_unique<ContextScope>(&outer);
    ContextScope innerScope(&inner);
    outerScope.reset();
    EXPECT_EQ(ContextScope::get<Loader>(), &inner);
    // Had the outer scope removed the top entry instead of its own, the inner registration would
    // be gone already and the outer one left behind.
    innerScope.clear();
    EXPECT_FALSE(ContextScope::isRegistered<Loader>());
}

TEST(ContextScope, MovedScopeKeepsTheRegistrationsUntilItEnds) {
    Queue queue;
    std::optional<ContextScope> holder;
    {
        ContextScope scope(&queue);
        // The moved-from scope still ends at the closing brace and must then remove nothing, as
        // the registration now belongs to the holder.
        holder.emplace(std::move(scope));
    }
    EXPECT_EQ(ContextScope::get<Queue>(), &queue);
    holder.reset();
    EXPECT_FALSE(ContextScope::isRegistered<Queue>());
}

}  // namespace
}  // namespace qm
