// ScrollThumb: the length and place of a scroll bar's thumb, and how far a drag of it scrolls. Kept
// apart from the bar so that the geometry can be checked without a component tree.
#pragma once

namespace qm {

struct ScrollThumb {
    // Along the bar, from its start.
    float start = 0;
    float length = 0;
    // How far the thumb moves between showing the content's start and its end: the bar less the thumb.
    float travel = 0;

    // The thumb of a bar `bar` long over a viewport `viewport` long onto content `extent` long, scrolled
    // `scrolled` past the content's start. While the content does not fit, the thumb is the visible
    // fraction of the bar but never shorter than minLength (nor than half a short bar, which keeps it
    // some travel), so a long content keeps a thumb that can be seen and grabbed. Content that fits
    // gives a thumb as long as the bar, with no travel.
    static ScrollThumb of(float bar, float viewport, float extent, float scrolled, float minLength);

    // Content pixels scrolled per pixel the thumb is dragged: the scrollable range over the travel, so
    // that a drag over the whole travel covers the whole content; 0 without travel.
    float scrollPerPixel(float viewport, float extent) const;
};

}  // namespace qm
