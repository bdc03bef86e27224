// UIComponent: a node of a window's retained component tree and the base of every element on
// screen. It owns its children, knows its parent and its UI weakly, carries its own geometry, layout
// settings, paint bookkeeping and style collection, and records invalidated aspects in a change set
// that the UI's update pass processes.
#pragma once

#include <array>
#include <cfloat>
#include <cstdint>
#include <memory>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include <boost/shared_ptr.hpp>
#include <boost/smart_ptr/enable_shared_from_raw.hpp>
#include <boost/weak_ptr.hpp>

#include "sdk/src/common/util/event_slot.h"
#include "ui/core/change_listener.h"
#include "ui/core/change_set.h"
#include "ui/core/edges.h"
#include "ui/core/filtered_layer.h"
#include "ui/core/style_collection.h"
#include "ui/gfx/color.h"
#include "ui/gfx/dash_effect.h"
#include "ui/gfx/font.h"
#include "ui/gfx/image.h"
#include "ui/gfx/matrix.h"
#include "ui/gfx/paint.h"
#include "ui/gfx/point.h"
#include "ui/gfx/rect.h"
#include "ui/gfx/size.h"
#include "ui/gfx/surface.h"

namespace qm {

namespace gfx {
class Canvas;
}

class Decoration;
class UI;
struct FocusEvent;
struct KeyEvent;
struct MouseEvent;

class UIComponent : public boost::enable_shared_from_raw {
  public:
    using Ptr = boost::shared_ptr<UIComponent>;

    // Placement of a component inside its parent, per axis.
    static constexpr std::int32_t kAlignStart = 0;
    static constexpr std::int32_t kAlignCenter = 1;
    static constexpr std::int32_t kAlignEnd = 2;
    static constexpr std::int32_t kAlignFill = 3;

    static constexpr std::int32_t kVisible = 0;
    static constexpr std::int32_t kHidden = 1;     // keeps its place in layout
    static constexpr std::int32_t kCollapsed = 2;  // left out of layout

    static constexpr int kMouseEventKinds = 8;
    static constexpr int kKeyEventTypes = 4;
    static constexpr int kFocusEventTypes = 2;
    static constexpr int kBubblePhase = 0;
    static constexpr int kCapturePhase = 1;

    // Emitted on this component and then on every descendant when its position changes.
    EventSlot<UIComponent&> moved;
    EventSlot<UIComponent&> resized;
    // Emitted on this component and then on every descendant after its visibility changed.
    EventSlot<UIComponent&> visibilityChanged;
    EventSlot<UIComponent&, boost::shared_ptr<UI>> attached;
    // Once per attachment, before the component or an ancestor leaves its parent.
    EventSlot<UIComponent&, boost::shared_ptr<UI>> willDetach;
    EventSlot<UIComponent&, boost::shared_ptr<UI>> detached;
    EventSlot<UIComponent&, int, Ptr> childAdded;
    EventSlot<UIComponent&, int, Ptr> childRemoved;
    // Emitted by the default draw, so that a plain component can be drawn by a handler.
    EventSlot<UIComponent&, gfx::Canvas&> drawn;
    EventSlot<UIComponent&> ticked;
    // The component's effective styles changed (emitted by its update pass).
    EventSlot<UIComponent&> stylesChanged;

    // Paint settings that widgets assign directly and follow with repaint(), or set through
    // setProperty to end a style binding.
    gfx::Color backgroundColor = gfx::kTransparent;
    gfx::Color borderColor = gfx::kTransparent;
    float borderWidth = 1.0f;
    // Dashes of the border stroke; none draws it solid.
    std::shared_ptr<const gfx::DashEffect> borderPathEffect;
    float shadowSize = 0;
    // How the parent's layout rounds this component's position: 0 never, 1 centred axes only, 2 both.
    std::int32_t pixelSnap = 1;

    UIComponent();
    UIComponent(const UIComponent&) = delete;
    UIComponent& operator=(const UIComponent&) = delete;
    // Detaches the children first. Never asks the UI for anything on the way out.
    virtual ~UIComponent();

    // The component's own content, painted between background and border.
    virtual void draw(gfx::Canvas& canvas);
    // One animation step.
    virtual void tick();
    // The size the component takes for a proposed size.
    virtual gfx::Size constrainSize(gfx::Size proposed);
    // Measures and places the children.
    virtual void layout();
    // Reacts to the aspects invalidated since the last pass. Overrides call the base.
    virtual void update(const ChangeSet& changes);
    // Called once per update pass on every component that was queued during it.
    virtual void afterUpdate();

    // --- Tree ---
    // Adding a component that has a parent takes it out of that parent first. Adding the component
    // itself or one of its ancestors throws std::invalid_argument.
    void addChild(const Ptr& child);
    // An index past the end appends.
    void insertChild(int index, const Ptr& child);
    // A stranger changes nothing but still invalidates "layout".
    void removeChild(const Ptr& child);
    void removeFromParent();
    // Detaches every child without emitting childRemoved.
    void removeAllChildren();
    const std::vector<Ptr>& children() const { return children_; }
    Ptr parent() const { return parent_.lock(); }
    boost::shared_ptr<UI> ui() const;
    bool isAttached() const { return ui() != nullptr; }
    bool isDescendantOf(const UIComponent* ancestor, bool inclusive) const;
    bool isDescendantOf(const Ptr& ancestor, bool inclusive) const {
        return isDescendantOf(ancestor.get(), inclusive);
    }

    // --- Ticks ---
    // Asks for one tick at the next frame; a request made while detached waits for attachment.
    void requestTick();
    bool tickPending() const { return tickPending_; }
    // Called by the UI's frame step.
    void runTick();

    // --- Visibility ---
    void setVisible(bool visible, bool collapse = false);
    void setVisibility(std::int32_t visibility);
    std::int32_t visibility() const { return visibility_; }
    bool isVisible() const { return visibility_ == kVisible; }
    bool takesSpace() const { return visibility_ != kCollapsed; }
    // This component and every ancestor are visible; attachment is not tested.
    bool isShown() const;

    // --- Mouse, focus and Tab flags ---
    void setMouseEnabled(bool enabled) { mouseEnabled_ = enabled; }
    bool isMouseEnabled() const { return mouseEnabled_; }
    void setChildrenMouseEnabled(bool enabled) { childrenMouseEnabled_ = enabled; }
    bool childrenMouseEnabled() const { return childrenMouseEnabled_; }
    void setPayloadFiltered(bool filtered) { payloadFiltered_ = filtered; }
    bool isPayloadFiltered() const { return payloadFiltered_; }
    void setConsumesMouse(bool consumes) { consumesMouse_ = consumes; }
    bool consumesMouse() const { return consumesMouse_; }
    void setFocusable(bool focusable) { focusable_ = focusable; }
    bool isFocusable() const { return focusable_; }
    void setTabIndex(std::int32_t index) { tabIndex_ = index; }
    std::int32_t tabIndex() const { return tabIndex_; }
    void setTabScope(bool scope) { tabScope_ = scope; }
    bool isTabScope() const { return tabScope_; }
    // Asks the UI to focus this component; does nothing while detached.
    void focus();

    // --- Input slots (kind or type, then phase: 0 bubble, 1 capture) ---
    EventSlot<MouseEvent&>& mouseEvents(int kind, int phase);
    EventSlot<KeyEvent&>& keyEvents(int type, int phase);
    EventSlot<FocusEvent&>& focusEvents(int type, int phase);
    // Handlers of another event type E; made on first use.
    template <class E>
    EventSlot<E&>& eventHandlers();
    // The handlers of E, or null when none were ever asked for (dispatch creates nothing).
    template <class E>
    EventSlot<E&>* findEventHandlers();

    // --- Geometry and coordinates ---
    const gfx::Point& position() const { return position_; }
    const gfx::Size& size() const { return size_; }
    // From position to position + size, in the parent's coordinates.
    gfx::Rect bounds() const {
        return gfx::Rect::makeXYWH(position_.x, position_.y, size_.width, size_.height);
    }
    const gfx::Matrix& transform() const { return transform_; }
    // Applied after the translation to the position when painting and mapping coordinates.
    void setTransform(const gfx::Matrix& transform);
    gfx::Rect hitRect() const { return gfx::Rect::makeWH(size_.width, size_.height); }
    // The bounds in the UI's coordinates, through the positions and transforms of the ancestors
    // (the root's own are not counted).
    gfx::Rect windowRect() const;
    // Translate by the top-left corner of windowRect; no transform is applied to the point.
    gfx::Point toWindow(gfx::Point p) const;
    gfx::Point fromWindow(gfx::Point p) const;
    // The UI's scale times its backing scale; 1 when detached.
    float uiScale() const;
    bool hasPendingChanges() const { return changes_.any(); }

    // --- Change sets ---
    // Records the aspect and queues the component in its UI; a detached component only records it.
    void invalidate(ChangeKey key);
    // Called by the UI's update pass.
    void processChanges();
    // The slot of the listener for exactly these keys (in any order). Connect to it at once: making
    // another listener never moves it, but keep no reference beyond the component's life.
    EventSlot<UIComponent&>& onChange(ChangeKey key);
    EventSlot<UIComponent&>& onChange(std::vector<ChangeKey> keys);
    // Whether a change set holds this component's styles key.
    bool stylesChangedIn(const ChangeSet& changes) const { return changes.contains(stylesKey()); }

    // --- Styles ---
    StyleCollection& styles() { return styles_; }
    const StyleCollection& styles() const { return styles_; }
    // Stands for any change of this component's style values.
    ChangeKey stylesKey() const { return &styles_; }
    // Makes every value of the collection explicit here; invalidates its keys when anything changed.
    void applyStyles(const StyleCollection& collection);
    // Makes an explicit value follow the inherited one again.
    void clearStyle(StyleKey key);
    template <class Tag>
    void clearStyle() {
        clearStyle(styleKey<Tag>());
    }
    // Sets a style value explicitly on this component.
    template <class Tag>
    void setStyle(const typename Tag::ValueType& value);
    // Keeps the background colour equal to the colour tag's value here until a direct set.
    template <class Tag>
    void setBackgroundColor();
    // Drops the style binding of a member (given by its address).
    void removeBinding(const void* member);
    bool hasBinding(const void* member) const { return styleBindings_.count(member) != 0; }
    // The setter of members that only need a repaint: ends the member's binding, and when the
    // value differs stores it, invalidates the member's key and repaints.
    template <class T>
    void setProperty(T& member, const T& value);

    // --- Layout ---
    // The constrained size for (0, 0); unless raw, a filling axis keeps the current size.
    gfx::Size preferredSize(bool raw = false);
    void setSize(gfx::Size size);
    void setSize(float width, float height) { setSize(gfx::Size{width, height}); }
    void setPosition(gfx::Point position);
    void setPosition(float x, float y) { setPosition(gfx::Point{x, y}); }
    void setContentSize(float width, float height);
    const gfx::Size& contentSize() const { return contentSize_; }

    void setFixedWidth(float width);
    void setFixedHeight(float height);
    void setFixedSize(float width, float height);
    void setFixedSize(gfx::Size size) { setFixedSize(size.width, size.height); }
    void clearFixedWidth();
    void clearFixedHeight();
    void clearFixedSize();
    void setMinWidth(float width);
    void setMinHeight(float height);
    void setMinSize(float width, float height);
    void setMinSize(gfx::Size size) { setMinSize(size.width, size.height); }
    void setMaxWidth(float width);
    void setMaxHeight(float height);
    void setPaddingTop(float value);
    void setPaddingRight(float value);
    void setPaddingBottom(float value);
    void setPaddingLeft(float value);
    void setPadding(float all) { setPadding(all, all, all, all); }
    void setPadding(float top, float right, float bottom, float left);
    void setPadding(gfx::Point topRight, gfx::Point bottomLeft) {
        setPadding(topRight.x, topRight.y, bottomLeft.x, bottomLeft.y);
    }
    void setMargin(float top, float right, float bottom, float left);
    void setCenterOffset(float x, float y);
    void setCenterOffset(gfx::Point offset) { setCenterOffset(offset.x, offset.y); }
    void setKeepChildrenInside(bool keep);
    // Stores only: nothing is laid out again.
    void setClipContent(bool clip) { clipContent_ = clip; }
    // An explicit alignment is no longer changed by anchors.
    void setHorizontalAlignment(std::int32_t alignment);
    void setVerticalAlignment(std::int32_t alignment);

    const gfx::Size& fixedSize() const { return fixedSize_; }
    const gfx::Size& minSize() const { return minSize_; }
    const gfx::Size& maxSize() const { return maxSize_; }
    const Edges& margin() const { return margin_; }
    const Edges& padding() const { return padding_; }
    const gfx::Point& centerOffset() const { return centerOffset_; }
    const std::int32_t& horizontalAlignment() const { return horizontalAlignment_; }
    const std::int32_t& verticalAlignment() const { return verticalAlignment_; }
    bool clipContent() const { return clipContent_; }
    bool keepChildrenInside() const { return keepChildrenInside_; }

    // Anchors set the edge's margin and derive the alignment from the anchored edges.
    void anchorLeft(float distance);
    void anchorRight(float distance);
    void anchorTop(float distance);
    void anchorBottom(float distance);
    void anchorLeftRight(float left, float right);
    void anchorTopLeft(float left, float top);
    void anchorTopLeft(gfx::Point leftTop) { anchorTopLeft(leftTop.x, leftTop.y); }
    void anchorTopRight(float right, float top);
    void anchorAll(float distance) { anchorAll(distance, distance, distance, distance); }
    void anchorAll(float top, float right, float bottom, float left);

    // Places a child in the area from topLeft to bottomRight by its alignment, margins and centre
    // offset; containers use it for areas of their own.
    void placeChild(UIComponent& child, gfx::Point topLeft, gfx::Point bottomRight);

    // --- Paint bookkeeping ---
    // How far the component paints beyond its bounds, in points.
    int paintMargin() const;
    // Sends windowRect grown by the paint margin to the UI as dirty; unless forced, only when shown.
    void invalidatePaintedArea(bool force = false);
    // Marks the cached layer dirty and sends the painted area.
    void repaint();
    void setCached(bool cached);
    bool isCached() const { return cached_; }
    bool layerDirty() const { return layerDirty_; }
    void setCornerRadius(float radius);
    const std::array<float, 4>& cornerRadii() const { return cornerRadii_; }
    void setPaintMargin(int margin);
    void setLayerPaint(const gfx::Paint& paint);
    void clearLayerPaint();
    bool hasLayerPaint() const { return hasLayerPaint_; }
    const gfx::Paint& layerPaint() const { return layerPaint_; }
    std::vector<boost::shared_ptr<Decoration>>& decorations() { return decorations_; }
    // Painted bounds of the component and its descendants, in the frame translated to the position
    // and already including the component's transform.
    gfx::Rect subtreePaintBounds();
    bool textPaintDirty() const { return textPaintDirty_; }
    bool fontDirty() const { return fontDirty_; }

    // --- Painting ---
    // Layers larger than this many bytes are not made: the component then paints directly.
    static constexpr std::size_t kMaxLayerBytes = std::size_t(64) << 20;

    // Paints the component without its children at device scale s (the UI's scale times its backing
    // scale); a cached component draws the image of its layer, repainted only when dirty. May leave
    // the canvas's matrix changed.
    void paint(gfx::Canvas& canvas, float scale);
    // Decorations, shadow, background, draw, border and decorations again, at the current matrix.
    void paintContent(gfx::Canvas& canvas);
    // Before the layer paint and the clip, under the whole subtree.
    void drawDecorationsUnder(gfx::Canvas& canvas);
    // After the children.
    void drawDecorationsOver(gfx::Canvas& canvas);
    // The cached layer's surface; null while there is none.
    const gfx::Surface* layerSurface() const { return layerSurface_.get(); }
    // The kept picture of the subtree through the layer paint's colour filter, made on first use and
    // dropped with the layer paint.
    FilteredLayer& filteredLayer();
    // The font of the text styles held here (size 10, weight 400, upright when absent).
    gfx::Font font();
    // Anti-aliased, in the text colour held here (opaque white when absent).
    gfx::Paint textPaint();
    // The advance width of the text measured at the device size and given back in points; bounds,
    // when asked for, likewise.
    float measureText(const gfx::Font& font, std::wstring_view text, gfx::Rect* bounds = nullptr) const;
    float measureText(const gfx::Font& font, const wchar_t* chars, std::size_t count,
                      gfx::Rect* bounds = nullptr) const {
        return measureText(font, std::wstring_view(chars, count), bounds);
    }

  protected:
    // Throws boost::bad_weak_ptr once the last owner is gone (for instance from a destructor).
    Ptr sharedThis();
    // Owner token for handlers that must die with this component.
    boost::shared_ptr<const void> eventToken() { return sharedThis(); }

    // Invalidate "layout" on the parent, when there is one.
    void invalidateParentLayout();
    // Marks the cached subtree bounds dirty here and on every ancestor.
    void invalidateBoundsCache();
    // Marks the filtered pictures of this component and its ancestors stale.
    void invalidateFilteredLayers();
    // Pushes this component's style values into every child, recursively where they changed.
    void propagateStylesToChildren();

  private:
    friend class UI;
    friend class UIRoot;

    struct EventHandlersBase {
        virtual ~EventHandlersBase() = default;
    };
    template <class E>
    struct EventHandlers final : EventHandlersBase {
        EventSlot<E&> slot;
    };

    void attachChild(std::size_t index, const Ptr& child);
    // Sends the area a layer paint changes: the whole subtree as drawn, which children placed or
    // turned outside the component reach beyond its own rectangle.
    void invalidateSubtreePaintedArea();
    // Sends a rectangle in window points to the UI as dirty, cut to the root.
    void sendDirty(gfx::Rect area) const;
    void setParent(const Ptr& parent);
    void setUI(const boost::shared_ptr<UI>& ui);
    void prepareDetach();
    void notifyVisibilityChanged();
    void notifyMoved();
    // Copies a parent's values into this collection; true when anything changed here.
    bool inheritStylesFrom(const UIComponent& parent);
    void applySizeAgain() { setSize(size_); }
    void setFixedAxes(float width, float height);
    void setMinAxes(float width, float height);
    void setPaddingEdges(const Edges& padding);
    void anchorEdge(bool& flag, Edges margin);
    void deriveAlignmentFromAnchors();
    void bindBackgroundColor(StyleKey key, gfx::Color (*read)(const StyleCollection&));

    boost::weak_ptr<UI> ui_;
    bool clipContent_ = false;
    gfx::Point position_;
    gfx::Size size_;
    gfx::Size fixedSize_{-1, -1};
    gfx::Size minSize_;
    gfx::Size maxSize_{FLT_MAX, FLT_MAX};
    gfx::Size contentSize_;
    Edges margin_;
    Edges padding_;
    gfx::Rect subtreeBounds_;
    gfx::Point centerOffset_;
    bool subtreeBoundsDirty_ = true;
    std::vector<Ptr> children_;
    std::int32_t visibility_ = kVisible;
    bool mouseEnabled_ = true;
    bool childrenMouseEnabled_ = true;
    bool cached_ = false;
    bool layerDirty_ = true;
    bool keepChildrenInside_ = false;
    bool focusable_ = false;
    bool consumesMouse_ = false;
    std::int32_t horizontalAlignment_ = kAlignStart;
    std::int32_t verticalAlignment_ = kAlignStart;
    gfx::Matrix transform_;
    std::array<float, 4> cornerRadii_{};
    std::int32_t tabIndex_ = 0;
    bool tabScope_ = false;
    gfx::Paint layerPaint_;
    bool hasLayerPaint_ = false;
    std::int32_t extraPaintMargin_ = 0;
    bool payloadFiltered_ = true;
    // Held through pointers so that a slot handed out by onChange never moves.
    std::vector<std::unique_ptr<ChangeListener>> changeListeners_;
    std::vector<std::unique_ptr<ChangeListener>> pendingChangeListeners_;
    std::int32_t listenerDepth_ = 0;
    std::unordered_map<const void*, boost::shared_ptr<const void>> styleBindings_;
    std::unordered_map<std::type_index, std::unique_ptr<EventHandlersBase>> eventHandlers_;
    std::array<EventSlot<MouseEvent&>, kMouseEventKinds * 2> mouseEvents_;
    std::array<EventSlot<KeyEvent&>, kKeyEventTypes * 2> keyEvents_;
    std::array<EventSlot<FocusEvent&>, kFocusEventTypes * 2> focusEvents_;
    boost::weak_ptr<UIComponent> parent_;
    std::vector<boost::shared_ptr<Decoration>> decorations_;
    ChangeSet changes_;
    StyleCollection styles_;
    bool textPaintDirty_ = true;
    bool fontDirty_ = true;
    bool anchoredLeft_ = false;
    bool anchoredRight_ = false;
    bool anchoredTop_ = false;
    bool anchoredBottom_ = false;
    bool horizontalAlignmentExplicit_ = false;
    bool verticalAlignmentExplicit_ = false;
    bool tickPending_ = false;
    bool detachNotified_ = false;
    // The cached layer: the scale and fractional device offset it was painted for.
    float layerScale_ = 0;
    gfx::Point layerOffset_{-1, -1};
    std::unique_ptr<gfx::Surface> layerSurface_;
    std::shared_ptr<const gfx::Image> layerImage_;
    std::unique_ptr<FilteredLayer> filteredLayer_;
    gfx::Paint textPaint_;
    gfx::Font font_;
};

template <class E>
EventSlot<E&>& UIComponent::eventHandlers() {
    auto& held = eventHandlers_[std::type_index(typeid(E))];
    if (!held) {
        held = std::make_unique<EventHandlers<E>>();
    }
    return static_cast<EventHandlers<E>&>(*held).slot;
}

template <class E>
EventSlot<E&>* UIComponent::findEventHandlers() {
    const auto at = eventHandlers_.find(std::type_index(typeid(E)));
    return at == eventHandlers_.end() ? nullptr : &static_cast<EventHandlers<E>&>(*at->second).slot;
}

template <class Tag>
void UIComponent::setStyle(const typename Tag::ValueType& value) {
    if (styles_.set<Tag>(value)) {
        invalidate(styleKey<Tag>());
        invalidate(stylesKey());
    }
}

template <class Tag>
void UIComponent::setBackgroundColor() {
    bindBackgroundColor(styleKey<Tag>(), [](const StyleCollection& styles) { return styles.value<Tag>(); });
}

template <class T>
void UIComponent::setProperty(T& member, const T& value) {
    removeBinding(&member);
    if (member == value) {
        return;
    }
    member = value;
    invalidate(&member);
    repaint();
}

}  // namespace qm
