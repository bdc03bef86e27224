// MetaModePayload: what an outside drag carries (the payload object, its class, and a tester that
// picks the payload-filtered components taking part in routing), and the empty payload of every
// event made outside a drag.
#pragma once

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>
#include <typeinfo>
#include <utility>

#include "ui/core/style_collection.h"
#include "ui/core/style_tags.h"

namespace qm {

struct MetaModePayload {
    class FilterTester {
      public:
        virtual ~FilterTester() = default;
        // Whether a payload-filtered component with these styles takes part in routing.
        virtual bool test(const StyleCollection& styles) const = 0;
    };

    // Accepts a component whose filter for T is explicitly true on itself, else whose inherited filter
    // for T, when present, is in force and true.
    template <class T>
    class FilterTesterImpl final : public FilterTester {
      public:
        bool test(const StyleCollection& collection) const override {
            const auto* own = collection.find<styles::MetaModeFilter<T>>();
            if (own && own->isExplicit() && own->ownValue())
                return true;
            const auto* inherited = collection.find<styles::InheritedMetaModeFilter<T>>();
            return inherited && inherited->value();
        }
    };

    template <class T>
    static MetaModePayload make(boost::shared_ptr<T> object) {
        return MetaModePayload{&typeid(T), std::move(object), boost::make_shared<FilterTesterImpl<T>>()};
    }

    // Whether a payload-filtered component with these styles takes part in routing; a payload without
    // a tester rejects none.
    bool accepts(const StyleCollection& collection) const { return !tester || tester->test(collection); }

    // The payload object's class; null in the empty payload.
    const std::type_info* type = nullptr;
    boost::shared_ptr<void> object;
    // Empty in the empty payload, which rejects no component.
    boost::shared_ptr<FilterTester> tester;
};

// Carried by events that must not carry a drag.
extern const MetaModePayload emptyPayload;

}  // namespace qm
