// VectorDrawing: a component that paints a DrawingData at a scale, from its top-left corner, through
// a cached layer. Its fixed size is the drawing's size times the scale.
#pragma once

#include <cstdint>
#include <string_view>

#include "ui/core/ui_component.h"
#include "ui/widgets/drawing_data.h"

namespace qm {

class VectorDrawing : public UIComponent {
  public:
    // Set with setProperty: the paints' colours and stroke widths are replaced only while enabled.
    gfx::Color overrideColor = 0xFFFFFFFF;
    bool useOverrideColor = false;
    float overrideStrokeWidth = 1;
    bool useOverrideStrokeWidth = false;
    // Drawing units to points.
    float scale = 1;
    bool antiAlias = true;

    VectorDrawing();
    // The drawing read from ".vec" or SVG bytes.
    explicit VectorDrawing(std::string_view bytes);

    // Takes the drawing over and fixes the size to its own; the next update applies the scale.
    void setDrawing(DrawingData drawing);
    // The drawing of a resource of the application, such as "icons/folder.vec"; a missing or empty
    // resource gives an empty drawing.
    void loadResource(std::wstring_view name);
    const DrawingData& drawing() const { return drawing_; }

    void update(const ChangeSet& changes) override;
    void draw(gfx::Canvas& canvas) override;

  private:
    DrawingData drawing_;
};

}  // namespace qm
