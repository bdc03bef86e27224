/*
 * Reads SVG text tag by tag into a flat list of drawing elements. The attributes of an opening tag
 * are gathered and extended by its style declarations; a shape then becomes a path with paints,
 * taking from the enclosing elements what it does not set itself. A stack of open elements serves
 * two ends: its names check the closing tags, and its inherited values already include those of
 * every outer level, so a shape looks only at the top entry.
 */
#include "ui/widgets/svg_drawing_reader.h"

#include <optional>
#include <vector>

#include "ui/gfx/rrect.h"
#include "ui/widgets/svg_color.h"
#include "ui/widgets/svg_number.h"
#include "ui/widgets/svg_path_data.h"
#include "ui/widgets/text_scanner.h"

namespace qm {
namespace {

// Both members are views that own nothing, so the scanned text has to outlive them.
struct Attribute {
    std::string_view name;
    std::string_view value;
};

using Attributes = std::vector<Attribute>;

// The first match wins. Style declarations are appended after the tag's own attributes, so a
// lookup here prefers the attribute. The null result tells a missing attribute from an empty one,
// which valueOf does not; the corner radii of a rect depend on that.
const Attribute* find(const Attributes& attributes, std::string_view name) {
    for (const Attribute& a : attributes) {
        if (a.name == name) {
            return &a;
        }
    }
    return nullptr;
}

std::string_view valueOf(const Attributes& attributes, std::string_view name) {
    const Attribute* a = find(attributes, name);
    return a ? a->value : std::string_view{};
}

float numberOf(const Attributes& attributes, std::string_view name) {
    return readSvgAttributeNumber(valueOf(attributes, name));
}

// What an open element passes on to the elements inside it, worked out once when it opens so that
// every element inside costs the same whatever the depth.
struct Inherited {
    std::optional<gfx::Color> fill;
    std::optional<gfx::Color> stroke;
    gfx::Matrix transform;
};

struct OpenElement {
    std::string_view name;
    Inherited inherited;
};

// The paint an element passes on through its attributes of that name: an empty value stops; an
// unreadable one stops while nothing was taken and takes back what was taken otherwise.
std::optional<gfx::Color> paintPassedOn(const Attributes& attributes, std::string_view name) {
    std::optional<gfx::Color> taken;
    for (const Attribute& a : attributes) {
        if (a.name != name) {
            continue;
        }
        if (a.value.empty()) {
            break;
        }
        if (const auto color = parseSvgColor(a.value)) {
            // A later readable value replaces an earlier one: "white" followed by "#f00" passes on
            // red.
            taken = color;
        } else if (!taken) {
            break;
        } else {
            taken.reset();
        }
    }
    return taken;
}

// "matrix(a,b,c,d,e,f)": the first seven characters are the function's name and parenthesis.
gfx::Matrix groupMatrix(std::string_view transform) {
    constexpr std::size_t kPrefix = 7;
    float v[6] = {0, 0, 0, 0, 0, 0};
    if (transform.size() > kPrefix) {
        std::string_view rest = transform.substr(kPrefix);
        for (float& number : v) {
            const std::size_t comma = rest.find(',');
            // The last part still carries the closing parenthesis; the number reader stops in
            // front of it. Parts that are missing stay 0.
            number = readSvgAttributeNumber(rest.substr(0, comma));
            if (comma == std::string_view::npos) {
                break;
            }
            rest.remove_prefix(comma + 1);
        }
    }
    // The text lists the matrix by columns and makeAll is given it by rows: a, c, e, then b, d, f.
    // In "matrix(1,0,0,1,10,20)" the 10 and 20 thus end their rows as the shifts in x and y.
    return gfx::Matrix::makeAll(v[0], v[2], v[4], v[1], v[3], v[5]);
}

// Works out what the children of an element get: its own paints, else those of the outer level,
// and the product of all group matrices so far. The transform attribute counts on a "g" alone. A
// null outer means the element is outermost.
Inherited inheritedFrom(std::string_view name, const Attributes& attributes, const Inherited* outer) {
    Inherited result;
    result.fill = paintPassedOn(attributes, "fill");
    result.stroke = paintPassedOn(attributes, "stroke");
    if (name == "g") {
        const std::string_view transform = valueOf(attributes, "transform");
        if (!transform.empty()) {
            result.transform = groupMatrix(transform);
        }
    }
    if (outer) {
        if (!result.fill) {
            result.fill = outer->fill;
        }
        if (!result.stroke) {
            result.stroke = outer->stroke;
        }
        // Inner groups act first.
        result.transform = outer->transform * result.transform;
    }
    return result;
}

// Attributes of a tag's inside after the element name: name="value" pairs. A missing "=" or quoted
// value drops every attribute of the element.
Attributes readAttributes(TextScanner& tag) {
    Attributes attributes;
    while (true) {
        const std::string_view name = tag.next(false, "_-:");
        if (name.empty()) {
            break;
        }
        if (tag.next(false) != "=") {
            attributes.clear();
            break;
        }
        // The block includes its quotes, so an empty value still has two characters and only a
        // missing one is empty here. That also keeps the subtraction of 2 below from wrapping
        // round.
        const std::string_view quoted = tag.block("\"", "\"", true);
        if (quoted.empty()) {
            attributes.clear();
            break;
        }
        attributes.push_back({name, quoted.substr(1, quoted.size() - 2)});
        // The slash of a self-closing tag has to end the list here. Read as a name, it would have
        // no "=" after it and drop the attributes gathered so far.
        if (tag.next(true) == "/") {
            break;
        }
    }
    return attributes;
}

// The first non-empty style attribute, split into declarations appended as attributes.
void appendStyleDeclarations(Attributes& attributes) {
    const std::string_view style = valueOf(attributes, "style");
    if (style.empty()) {
        return;
    }
    // The loop appends to the vector that style was looked up in. This works because style is a
    // copied view of the text, not a reference to an entry that may move.
    TextScanner s(style);
    while (true) {
        const std::string_view name = s.next(false, "_-");
        // A declaration without a name or colon ends the splitting; those before it stay.
        if (name.empty() || s.next(false) != ":") {
            return;
        }
        std::size_t p = s.position();
        while (p < style.size() && isCSpace(style[p])) {
            ++p;
        }
        // The value runs to the next semicolon, or to the end of the text, where min turns npos
        // into the size. "fill: white; stroke: #f00" appends fill as "white" and stroke as "#f00".
        const std::size_t end = std::min(style.find(';', p), style.size());
        attributes.push_back({name, style.substr(p, end - p)});
        s.seek(end + 1);
    }
}

// Whether the last token of the tag's inside is '/'.
bool endsSelfClosing(std::string_view inside) {
    TextScanner tag(inside);
    std::string_view last;
    for (std::string_view token = tag.next(false); !token.empty(); token = tag.next(false)) {
        last = token;
    }
    return last == "/";
}

// Joins coordinate pairs with straight lines: "0,0 10,0 10,5" gives one moveTo and two lineTo. A
// last x without its y gets y = 0.
gfx::Path pointsPath(std::string_view points, bool closed) {
    gfx::Path path;
    std::size_t p = 0;
    bool first = true;
    while (p < points.size()) {
        const std::size_t before = p;
        const float x = readSvgNumber(points, p);
        const float y = readSvgNumber(points, p);
        if (p == before) {
            break;  // nothing a number could start with
        }
        if (first) {
            path.moveTo(x, y);
            first = false;
        } else {
            path.lineTo(x, y);
        }
    }
    if (closed && !path.isEmpty()) {
        path.close();
    }
    path.setFillType(gfx::FillType::EvenOdd);
    return path;
}

// No value means that the name is not a shape, as for "g". A shape whose data cannot be read still
// gives a path, though an empty one, and so still becomes an element of the drawing.
std::optional<gfx::Path> elementPath(std::string_view name, const Attributes& attributes) {
    if (name == "path") {
        gfx::Path path = readSvgPathData(valueOf(attributes, "d"));
        path.setFillType(gfx::FillType::EvenOdd);
        return path;
    }
    if (name == "rect") {
        const gfx::Rect r =
            gfx::Rect::makeXYWH(numberOf(attributes, "x"), numberOf(attributes, "y"),
                                numberOf(attributes, "width"), numberOf(attributes, "height"));
        const bool hasRx = find(attributes, "rx") != nullptr;
        const bool hasRy = find(attributes, "ry") != nullptr;
        float rx = numberOf(attributes, "rx");
        float ry = numberOf(attributes, "ry");
        // A radius that is absent copies the other one, while one written as 0 stays: rx="4" alone
        // gives 4 and 4, but rx="0" ry="5" gives 0 and 5.
        if (!hasRx) {
            rx = ry;
        }
        if (!hasRy) {
            ry = rx;
        }
        gfx::Path path;
        if (rx == 0 && ry == 0) {
            path.addRect(r);
        } else {
            path.addRRect(gfx::RRect::makeRectXY(r, rx, ry));
        }
        return path;
    }
    if (name == "circle") {
        gfx::Path path;
        path.addCircle({numberOf(attributes, "x"), numberOf(attributes, "y")}, numberOf(attributes, "r"));
        return path;
    }
    if (name == "polygon" || name == "polyline") {
        return pointsPath(valueOf(attributes, "points"), name == "polygon");
    }
    return std::nullopt;
}

// Three or more parts of the viewBox split at single spaces: the third is the width, the fourth the
// height.
void readViewBox(std::string_view viewBox, DrawingData& drawing) {
    // "0 0 24 32" gives 24 by 32. Two spaces in a row enclose an empty part, which counts as 0 and
    // shifts the later ones. Without a viewBox both sides become 0.
    float parts[4] = {0, 0, 0, 0};
    for (float& part : parts) {
        const std::size_t space = viewBox.find(' ');
        part = readSvgAttributeNumber(viewBox.substr(0, space));
        if (space == std::string_view::npos) {
            break;
        }
        viewBox.remove_prefix(space + 1);
    }
    drawing.width = parts[2];
    drawing.height = parts[3];
}

}  // namespace

DrawingData readSvgDrawing(std::string_view text) {
    DrawingData drawing;
    std::vector<OpenElement> open;
    TextScanner scanner(text);
    while (true) {
        const std::string_view whole = scanner.block("<", ">", true);
        if (whole.empty()) {
            return drawing;
        }
        const std::string_view inside = whole.substr(1, whole.size() - 2);
        TextScanner tag(inside);
        const std::string_view first = tag.next(false, "_");
        if (first == "!" || first == "?") {
            continue;
        }
        if (first == "/") {
            // The closing name is read with the same extra character as the opening one, so equal
            // names give equal tokens.
            if (open.empty() || tag.next(false, "_") != open.back().name) {
                return DrawingData{};
            }
            open.pop_back();
            continue;
        }
        const std::string_view name = first;
        Attributes attributes = readAttributes(tag);
        appendStyleDeclarations(attributes);
        const bool selfClosing = endsSelfClosing(inside);
        // Points into the stack, so it is valid only until the next push or pop.
        const Inherited* outer = open.empty() ? nullptr : &open.back().inherited;

        if (name == "svg") {
            if (!open.empty()) {
                return DrawingData{};
            }
            readViewBox(valueOf(attributes, "viewBox"), drawing);
        } else if (std::optional<gfx::Path> path = elementPath(name, attributes)) {
            DrawingElement element;
            std::optional<gfx::Color> fill = parseSvgColor(valueOf(attributes, "fill"));
            std::optional<gfx::Color> stroke = parseSvgColor(valueOf(attributes, "stroke"));
            if (outer) {
                path->transform(outer->transform);
                if (!fill) {
                    fill = outer->fill;
                }
                if (!stroke) {
                    stroke = outer->stroke;
                }
            }
            // Coordinates can overflow when they are added up or transformed. Such a path is
            // emptied, but its element keeps its place in the list.
            if (!path->isFinite()) {
                path->reset();
            }
            element.path = std::move(*path);
            if (fill) {
                element.fill = gfx::Paint(*fill);
            }
            if (stroke) {
                element.stroke = gfx::Paint(*stroke);
            }
            drawing.elements.push_back(std::move(element));
        }

        // Shapes go on the stack too when they are not self-closing, so that "</path>" finds its
        // partner.
        if (!selfClosing) {
            // Tested after the shape was added, so a shape at the limit is still part of the
            // result.
            if (open.size() >= kMaxSvgDepth) {
                return drawing;
            }
            // The new entry is complete before push_back runs, so outer is read before the vector
            // can move its elements.
            open.push_back({name, inheritedFrom(name, attributes, outer)});
        }
    }
}

}  // namespace qm
