// Change recording, the component's update pass, change listeners and the component side of styles.
#include <algorithm>
#include <utility>

#include <boost/make_shared.hpp>

#include "ui/core/style_tags.h"
#include "ui/core/ui.h"
#include "ui/core/ui_component.h"

namespace qm {

namespace {

// Keeps the listener depth balanced when a handler throws.
class DepthScope {
  public:
    explicit DepthScope(std::int32_t& depth) : depth_(depth) { ++depth_; }
    ~DepthScope() { --depth_; }
    DepthScope(const DepthScope&) = delete;
    DepthScope& operator=(const DepthScope&) = delete;

  private:
    std::int32_t& depth_;
};

// An empty key list gives false, so update() does not call a listener that was registered without
// keys.
bool containsAny(const ChangeSet& changes, const std::vector<ChangeKey>& keys) {
    return std::any_of(keys.begin(), keys.end(), [&](ChangeKey key) { return changes.contains(key); });
}

}  // namespace

// The key is recorded before the UI is looked up, so a component without a UI still holds its
// changes when processChanges() next runs.
void UIComponent::invalidate(ChangeKey key) {
    changes_.add(key);
    const boost::shared_ptr<UI> ui = ui_.lock();
    if (!ui) {
        return;
    }
    // Expired while the component is being destroyed: nothing is queued then.
    const boost::weak_ptr<UIComponent> self = boost::weak_from_raw(this);
    if (!self.expired()) {
        ui->requestUpdate(self);
    }
}

void UIComponent::processChanges() {
    if (!changes_.any()) {
        return;
    }
    // What is invalidated from here on is processed in a later round.
    const ChangeSet changes = std::exchange(changes_, ChangeSet());
    changes_.clear();
    // Listeners run before the layout but cannot add to this round: a layout key they invalidate
    // goes into changes_, not into the set tested below.
    update(changes);
    if (changes.contains(changeKeys::layout)) {
        applySizeAgain();
        layout();
        // On a filling axis preferredSize(false) returns the current extent, so the size given by
        // the parent survives this call.
        setSize(preferredSize(false));
        // With no parent to place it, a root takes its left and top margins as its position.
        if (!parent_.lock()) {
            setPosition(margin_.left, margin_.top);
        }
    }
}

void UIComponent::update(const ChangeSet& changes) {
    {
        // Declared before the depth scope and therefore destroyed after it, when the depth has
        // already dropped. Zero then means that no outer update() is still looping; a nested one
        // leaves the merge to the outermost.
        struct PendingMerge {
            UIComponent& self;
            ~PendingMerge() {
                if (self.listenerDepth_ == 0) {
                    for (auto& listener : self.pendingChangeListeners_) {
                        self.changeListeners_.push_back(std::move(listener));
                    }
                    self.pendingChangeListeners_.clear();
                }
            }
        } merge{*this};
        DepthScope depth(listenerDepth_);
        // Listeners made meanwhile wait in pendingChangeListeners_, so the count is fixed.
        const std::size_t count = changeListeners_.size();
        for (std::size_t i = 0; i < count; ++i) {
            ChangeListener& listener = *changeListeners_[i];
            if (containsAny(changes, listener.keys)) {
                listener.changed.emit(*this);
                listener.changed.compact();
            }
        }
    }
    // The flags make font() and textPaint() rebuild on their next call. One test serves both, so a
    // change of colour alone also renews the font.
    if (changes.contains(styleKey<styles::TextWeight>()) ||
        changes.contains(styleKey<styles::TextUnderline>()) ||
        changes.contains(styleKey<styles::TextColor>()) || changes.contains(styleKey<styles::TextSize>()) ||
        changes.contains(styleKey<styles::TextItalic>()) ||
        changes.contains(styleKey<styles::TextTypeFace>())) {
        textPaintDirty_ = true;
        fontDirty_ = true;
    }
    if (stylesChangedIn(changes)) {
        propagateStylesToChildren();
        stylesChanged.emit(*this);
    }
}

EventSlot<UIComponent&>& UIComponent::onChange(ChangeKey key) {
    return onChange(std::vector<ChangeKey>{key});
}

EventSlot<UIComponent&>& UIComponent::onChange(std::vector<ChangeKey> keys) {
    // Sorting makes {a, b} and {b, a} share one listener. Duplicates are kept, so {a, a} and {a}
    // stay separate.
    std::sort(keys.begin(), keys.end(), std::less<ChangeKey>());
    // The pending list is searched too; otherwise asking twice for the same keys during an update
    // would create two listeners.
    for (const auto* list : {&changeListeners_, &pendingChangeListeners_}) {
        for (const auto& listener : *list) {
            if (listener->keys == keys) {
                return listener->changed;
            }
        }
    }
    auto listener = std::make_unique<ChangeListener>();
    listener->keys = std::move(keys);
    // Taken before the pointer is moved away. The listener itself stays where it is on the heap,
    // so the reference also survives the later move from the pending list.
    EventSlot<UIComponent&>& slot = listener->changed;
    (listenerDepth_ <= 0 ? changeListeners_ : pendingChangeListeners_).push_back(std::move(listener));
    return slot;
}

void UIComponent::applyStyles(const StyleCollection& collection) {
    if (!styles_.merge(collection)) {
        return;
    }
    for (const auto& [key, value] : collection) {
        invalidate(key);
    }
    invalidate(stylesKey());
}

void UIComponent::clearStyle(StyleKey key) {
    StyleValue* value = styles_.find(key);
    if (value == nullptr || !value->isExplicit()) {
        return;
    }
    // The value stays in styles_ and just loses its explicit mark, so readers such as font() still
    // find it.
    value->setExplicit(false);
    invalidate(key);
    invalidate(stylesKey());
}

void UIComponent::removeBinding(const void* member) {
    styleBindings_.erase(member);
}

void UIComponent::bindBackgroundColor(StyleKey key, gfx::Color (*read)(const StyleCollection&)) {
    const auto follow = [this, read] {
        const gfx::Color color = read(styles_);
        if (color != backgroundColor) {
            backgroundColor = color;
            invalidate(&backgroundColor);
            repaint();
        }
    };
    // The previous binding goes first, so that two style keys do not both write the colour. The
    // direct call then applies the current style without waiting for a change.
    removeBinding(&backgroundColor);
    follow();
    // The handler lives as long as the token, which only the binding map holds.
    const boost::shared_ptr<const void> token = boost::make_shared<const int>(0);
    styleBindings_[&backgroundColor] = token;
    onChange(key).then(token, follow);
}

}  // namespace qm
