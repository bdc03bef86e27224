/*
 * Paints a list of filled and stroked paths at an adjustable scale. A drawing arrives from bytes,
 * from a resource or ready made, and in each case passes through setDrawing(), which stores it and
 * marks it as changed. update() then derives size and paint margin from it and asks for a repaint,
 * and draw() walks the elements.
 */
#include "ui/widgets/vector_drawing.h"

#include <algorithm>
#include <cmath>

#include "sdk/src/common/util/resource.h"
#include "ui/gfx/canvas.h"
#include "ui/widgets/vector_drawing_reader.h"

namespace qm {
namespace {

int paintMarginOf(const DrawingData& drawing) {
    int margin = 0;
    for (const DrawingElement& element : drawing.elements) {
        // A stroke 3.5 wide gives ceil(5.5) = 6, an element without a stroke gives 2, and a
        // drawing without elements 0.
        const int own = element.stroke ? int(std::ceil(element.stroke->strokeWidth() + 2)) : 2;
        margin = std::max(margin, own);
    }
    return margin;
}

}  // namespace

VectorDrawing::VectorDrawing() {
    setFixedSize(0, 0);
    setCached(true);
}

VectorDrawing::VectorDrawing(std::string_view bytes) : VectorDrawing() {
    setDrawing(readVectorDrawing(bytes));
}

void VectorDrawing::setDrawing(DrawingData drawing) {
    drawing_ = std::move(drawing);
    setFixedSize(drawing_.width, drawing_.height);
    // The member's address is the change key that update() looks for.
    invalidate(&drawing_);
}

void VectorDrawing::loadResource(std::wstring_view name) {
    setDrawing(readVectorDrawing(Resource::load(name)->data));
}

void VectorDrawing::update(const ChangeSet& changes) {
    UIComponent::update(changes);
    if (changes.contains(&scale) || changes.contains(&drawing_)) {
        // A 16 x 16 drawing at scale 1.75 takes up 28 x 28.
        setFixedSize(drawing_.width * scale, drawing_.height * scale);
        setPaintMargin(paintMarginOf(drawing_));
        repaint();
    }
    if (changes.contains(&antiAlias)) {
        repaint();
    }
}

void VectorDrawing::draw(gfx::Canvas& canvas) {
    canvas.save();
    canvas.scale(scale, scale);
    // Runs from the last element to the first, so the first one in the list ends up on top.
    for (auto element = drawing_.elements.rbegin(); element != drawing_.elements.rend(); ++element) {
        if (element->fill) {
            // A copy, so the overrides leave the stored drawing's own paints unchanged.
            gfx::Paint paint = *element->fill;
            if (useOverrideColor) {
                paint.setColor(overrideColor);
            }
            paint.setAntiAlias(antiAlias);
            paint.setStyle(gfx::Paint::Style::Fill);
            canvas.drawPath(element->path, paint);
        }
        // Drawn after the fill, so that the stroke lies over the edge of its own shape.
        if (element->stroke) {
            gfx::Paint paint = *element->stroke;
            if (useOverrideColor) {
                paint.setColor(overrideColor);
            }
            if (useOverrideStrokeWidth) {
                // The width is in drawing units and grows with the canvas scale: 2 at scale 1.75
                // paints 3.5 wide.
                paint.setStrokeWidth(overrideStrokeWidth);
            }
            paint.setAntiAlias(antiAlias);
            paint.setStyle(gfx::Paint::Style::Stroke);
            canvas.drawPath(element->path, paint);
        }
    }
    canvas.restore();
}

}  // namespace qm
