// The layout a built row label gives its text, so that a drawing reference lays the same text out
// alike.
#pragma once

#include <boost/pointer_cast.hpp>
#include <boost/shared_ptr.hpp>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "bench/cairo_lines_reference.h"
#include "ui/core/style_tags.h"
#include "ui/widgets/label.h"

namespace qm::bench {

// The first built row that is a label, with its text starting `left` into the picture; ends the
// program when no row is a label (what names the rows says which).
template <typename Rows>
TextLayout builtRowLayout(const Rows& rows, double left, const char* rowsName) {
    for (const auto& [index, row] : rows) {
        const auto label = boost::dynamic_pointer_cast<Label>(row);
        if (!label)
            continue;
        const StyleCollection& style = label->styles();
        TextLayout layout;
        layout.fontSize = style.template value<styles::TextSize>();
        layout.lineHeight = style.template value<styles::TextLineHeight>();
        layout.leading = style.template value<styles::TextLeading>();
        layout.baseLine = style.template value<styles::TextBaseLine>();
        layout.left = left < 0 ? label->padding().left : left;
        layout.width = label->size().width - label->padding().left - label->padding().right;
        return layout;
    }
    std::fprintf(stderr, "the %s built no label row\n", rowsName);
    std::exit(1);
}

}  // namespace qm::bench
