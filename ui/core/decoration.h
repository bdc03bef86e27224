// Decoration: an object a component holds in its ordered decorations list that paints around it
// (under or over the component, before or after its children) and may reach beyond its bounds.
#pragma once

namespace qm {

namespace gfx {
class Canvas;
}

class UIComponent;

class Decoration {
  public:
    virtual ~Decoration() = default;

    // Before the component's layer paint and clip, under the whole subtree.
    virtual void drawBehind(UIComponent& component, gfx::Canvas& canvas) = 0;
    // At the start of the component's own painting, before its shadow.
    virtual void drawFirst(UIComponent& component, gfx::Canvas& canvas) = 0;
    // At the end of the component's own painting, after its border.
    virtual void drawOver(UIComponent& component, gfx::Canvas& canvas) = 0;
    // After the children.
    virtual void drawAfterChildren(UIComponent& component, gfx::Canvas& canvas) = 0;
    // Points painted beyond the component's bounds.
    virtual int margin(const UIComponent& component) const = 0;
};

}  // namespace qm
