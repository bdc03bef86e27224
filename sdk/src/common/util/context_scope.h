// ContextScope: the service registry. Each service type has a process-wide stack of pointers; a
// scope pushes one pointer per registration and pops it when it ends, so the innermost
// registration of a type is the one in force. No locks: registrations change on the main thread
// while no other thread looks that type up.
#pragma once

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include <boost/core/demangle.hpp>

namespace qm {

class ContextScope {
  public:
    class TypePopper {
      public:
        virtual ~TypePopper() = default;
    };

    template <typename T>
    class TypeStorage {
      public:
        // Ends one registration of its type.
        class TypePopperImpl final : public TypePopper {
          public:
            explicit TypePopperImpl(T* service) noexcept : service_(service) {}
            // Removes the pointer this registration pushed (the top whenever scopes end in the
            // reverse order of their making), so ending registrations out of order never takes
            // away another scope's service.
            ~TypePopperImpl() override {
                auto const found = std::find(stack_.rbegin(), stack_.rend(), service_);
                if (found != stack_.rend()) {
                    stack_.erase(std::next(found).base());
                }
            }
            TypePopperImpl(TypePopperImpl const&) = delete;
            TypePopperImpl& operator=(TypePopperImpl const&) = delete;

          private:
            T* service_;
        };

        static std::unique_ptr<TypePopper> push(T* service) {
            stack_.push_back(service);
            try {
                return std::make_unique<TypePopperImpl>(service);
            } catch (...) {
                stack_.pop_back();
                throw;
            }
        }

        static T* top() noexcept { return stack_.empty() ? nullptr : stack_.back(); }
        static std::size_t size() noexcept { return stack_.size(); }

      private:
        // Constant-initialised, so it is usable from any static initialiser.
        static inline std::vector<T*> stack_;
    };

    ContextScope() = default;
    // Registers each given service, in order.
    template <typename... T>
    explicit ContextScope(T*... services) {
        (add(services), ...);
    }
    ContextScope(ContextScope const&) = delete;
    ContextScope& operator=(ContextScope const&) = delete;
    ContextScope(ContextScope&& other) noexcept = default;
    ContextScope& operator=(ContextScope&& other) noexcept {
        if (this != &other) {
            clear();
            poppers_ = std::move(other.poppers_);
        }
        return *this;
    }
    ~ContextScope() { clear(); }

    // Puts `service` in force for T until this scope ends (or pops it), unless a later
    // registration of T covers it. The scope does not own the service.
    template <typename T>
    void add(T* service) {
        if (service == nullptr) {
            throw std::invalid_argument("ContextScope: cannot register a null " + typeName<T>());
        }
        poppers_.reserve(poppers_.size() + 1);
        poppers_.push_back(TypeStorage<T>::push(service));
    }

    // The service of type T in force. Throws std::logic_error naming T when none is registered.
    template <typename T>
    static T* get() {
        T* const service = TypeStorage<T>::top();
        if (service == nullptr) {
            throw std::logic_error("No service of type " + typeName<T>() + " is registered");
        }
        return service;
    }

    // Whether a service of type T is in force.
    template <typename T>
    static bool isRegistered() noexcept {
        return TypeStorage<T>::top() != nullptr;
    }

    // Ends this scope's most recent registration that is still held; does nothing when none is.
    // Lets a frame pop each service before the object behind it dies, in whatever order it needs.
    void pop() noexcept {
        if (!poppers_.empty()) {
            poppers_.pop_back();
        }
    }

    // Ends every registration of this scope, the first registered first.
    void clear() noexcept {
        for (auto& popper : poppers_) {
            popper.reset();
        }
        poppers_.clear();
    }

    std::size_t registrationCount() const noexcept { return poppers_.size(); }

  private:
    template <typename T>
    static std::string typeName() {
        return boost::core::demangle(typeid(T).name());
    }

    std::vector<std::unique_ptr<TypePopper>> poppers_;
};

}  // namespace qm
