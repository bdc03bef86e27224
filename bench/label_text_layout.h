// The layout and face a built row label gives its text, so that a drawing reference lays the same
// text out alike; and where the two sides' line heights first differ.
#pragma once

#include <algorithm>
#include <boost/pointer_cast.hpp>
#include <boost/shared_ptr.hpp>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bench/cairo_lines_reference.h"
#include "bench/side_by_side.h"
#include "ui/core/style_tags.h"
#include "ui/gfx/typeface.h"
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

// The file of the face the first built label row with a face is drawn in; fallback when there is none.
template <typename Rows>
std::string builtRowFaceFile(const Rows& rows, const std::string& fallback) {
    for (const auto& [index, row] : rows) {
        const auto label = boost::dynamic_pointer_cast<Label>(row);
        if (const auto face = label ? label->font().typeface() : nullptr)
            return faceFileOfFamily(face->familyName(), fallback);
    }
    return fallback;
}

// The first line the sides give different heights, with each side's height there (none past the end
// of its lines).
struct LineHeightDifference {
    std::size_t line = 0;
    std::optional<float> project;
    std::optional<float> reference;
};

// Nothing when both sides have the same lines, each as high.
inline std::optional<LineHeightDifference> firstLineHeightDifference(const std::vector<float>& project,
                                                                     const std::vector<float>& reference) {
    const auto differ = std::mismatch(project.begin(), project.end(), reference.begin(), reference.end());
    if (differ.first == project.end() && differ.second == reference.end())
        return std::nullopt;
    LineHeightDifference difference;
    difference.line = std::size_t(differ.first - project.begin());
    if (differ.first != project.end())
        difference.project = *differ.first;
    if (differ.second != reference.end())
        difference.reference = *differ.second;
    return difference;
}

}  // namespace qm::bench
