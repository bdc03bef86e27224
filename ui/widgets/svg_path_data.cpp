/*
 * Turns SVG path data into a path in a single pass. The read loop takes one command letter at a
 * time, and apply reads the numbers after it, adds the segment and moves the current point, from
 * which relative coordinates count. Lines and curves carry on without a new letter while another
 * number follows. Curves also record their last control and end points for the smooth commands to
 * mirror. A character that is no command discards the whole path.
 */
#include "ui/widgets/svg_path_data.h"

#include "ui/widgets/svg_number.h"
#include "ui/widgets/text_scanner.h"

namespace qm {
namespace {

bool startsNumber(char c) {
    return c == '-' || c == ',' || c == '.' || isCDigit(c);
}

// Only these commands leave a control point that S may mirror; isQuadratic does the same for T.
bool isCubic(char c) {
    return c == 'C' || c == 'c' || c == 'S' || c == 's';
}

bool isQuadratic(char c) {
    return c == 'Q' || c == 'q' || c == 'T' || c == 't';
}

// Good for one read: the position is not rewound and the finished path is moved out.
class PathDataReader {
  public:
    explicit PathDataReader(std::string_view data) : data_(data) {}

    gfx::Path read() {
        char previous = 0;
        while (true) {
            while (p_ < data_.size() && isCSpace(data_[p_])) {
                ++p_;
            }
            if (p_ >= data_.size()) {
                return std::move(path_);
            }
            // The position is past the letter before apply runs, so the first number read is its
            // argument.
            const char command = data_[p_++];
            if (!apply(command, previous)) {
                return gfx::Path();
            }
            previous = command;
        }
    }

  private:
    float number() { return readSvgNumber(data_, p_); }
    gfx::Point point(bool relative) {
        // Two statements fix the order, since each call advances the position; as arguments of one
        // function call they could run in either order.
        const float x = number();
        const float y = number();
        return relative ? gfx::Point{current_.x + x, current_.y + y} : gfx::Point{x, y};
    }
    // Each character that startsNumber accepts is one that readSvgNumber consumes, so the loops
    // built on this always advance and end.
    bool repeats() const { return p_ < data_.size() && startsNumber(data_[p_]); }
    // Mirrors the last control point through the end of the last curve: control (8,4) and end
    // (10,10) give (12,16).
    gfx::Point reflected() const {
        return {current_.x + (lastEnd_.x - lastControl_.x), current_.y + (lastEnd_.y - lastControl_.y)};
    }
    void curveEnded(gfx::Point control, gfx::Point end) {
        lastControl_ = control;
        lastEnd_ = end;
        current_ = end;
    }

    // False for a character that is no command.
    bool apply(char command, char previous) {
        const bool relative = command >= 'a' && command <= 'z';
        switch (command) {
            case 'M':
            case 'm':
                current_ = point(relative);
                // Kept for Z, which returns to the start of the subpath.
                start_ = current_;
                path_.moveTo(current_);
                return true;
            case 'L':
            case 'l':
                do {
                    current_ = point(relative);
                    path_.lineTo(current_);
                } while (repeats());
                return true;
            case 'H':
            case 'h': {
                const float x = number();
                current_.x = relative ? current_.x + x : x;
                path_.lineTo(current_);
                return true;
            }
            case 'V':
            case 'v': {
                const float y = number();
                current_.y = relative ? current_.y + y : y;
                path_.lineTo(current_);
                return true;
            }
            case 'C':
            case 'c':
                do {
                    // All three points count from the start of the segment, as current_ moves only
                    // in curveEnded. From (10,10), "c 0,5 5,10 10,10" gives (10,15), (15,20) and
                    // the end (20,20).
                    const gfx::Point c1 = point(relative);
                    const gfx::Point c2 = point(relative);
                    const gfx::Point end = point(relative);
                    path_.cubicTo(c1, c2, end);
                    curveEnded(c2, end);
                } while (repeats());
                return true;
            case 'S':
            case 's': {
                // After any other command the stored control point is out of date, so the current
                // point stands in for it.
                const bool reflect = isCubic(previous);
                do {
                    const gfx::Point c1 = reflect ? reflected() : current_;
                    const gfx::Point c2 = point(relative);
                    const gfx::Point end = point(relative);
                    path_.cubicTo(c1, c2, end);
                    curveEnded(c2, end);
                } while (repeats());
                return true;
            }
            case 'Q':
            case 'q':
                do {
                    const gfx::Point c = point(relative);
                    const gfx::Point end = point(relative);
                    path_.quadTo(c, end);
                    curveEnded(c, end);
                } while (repeats());
                return true;
            case 'T':
            case 't': {
                const bool reflect = isQuadratic(previous);
                do {
                    // With the current point as control the curve is a straight line.
                    const gfx::Point c = reflect ? reflected() : current_;
                    const gfx::Point end = point(relative);
                    path_.quadTo(c, end);
                    curveEnded(c, end);
                } while (repeats());
                return true;
            }
            case 'Z':
            case 'z':
                path_.close();
                // A relative command after Z counts from here: "m5 5l10 0zl0 3" ends at (5,8) when
                // it begins at the origin.
                current_ = start_;
                return true;
            case 'A':
            case 'a':
                return true;
            default:
                return false;
        }
    }

    std::string_view data_;
    std::size_t p_ = 0;
    gfx::Path path_;
    gfx::Point current_;
    gfx::Point start_;
    gfx::Point lastControl_;
    gfx::Point lastEnd_;
};

}  // namespace

gfx::Path readSvgPathData(std::string_view data) {
    return PathDataReader(data).read();
}

}  // namespace qm
