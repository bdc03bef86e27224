/*
 * Prints each placement request as one row of nested braces and, when an environment variable is
 * set, has the window class feed those rows to standard error. The guard's constructor installs a
 * callback in UIWindowSdl that passes news, answer and verdict to write(); its destructor clears
 * the callback.
 */
#include "tests/support/placement_record.h"

#include <cstdlib>
#include <iostream>
#include <memory>

#include "platform/linux/window/ui_window_sdl.h"

namespace qm::test {

namespace {

char const* name(Mover m) {
    switch (m) {
        case Mover::Program:
            return "Program";
        case Mover::User:
            return "User";
        case Mover::WindowManager:
            return "WindowManager";
        case Mover::Nobody:
            break;
    }
    return "Nobody";
}

void rect(std::ostream& out, DesktopRect const& r) {
    out << "{" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << "}";
}

}  // namespace

void PlacementRecord::write(char const* request, PlacementNews const& news, PlacementAnswer const& answer,
                            Mover verdict) {
    unsigned long holder = 0;
    if (news.holder != 0) {
        // try_emplace leaves an existing entry alone, so the first frame window prints as 1, the
        // next new one as 2, and a repeat keeps its number. Zero is printed as 0 and takes no
        // number.
        holder = holders_.try_emplace(news.holder, holders_.size() + 1).first->second;
    }
    out_ << "{" << request << ", ";
    rect(out_, news.window);
    FrameExtents const& f = news.frame;
    out_ << ", {" << f.left << ", " << f.top << ", " << f.right << ", " << f.bottom << "}, " << holder << ", "
         << news.reparents << ", ";
    rect(out_, news.screen);
    out_ << ", ";
    rect(out_, news.workArea);
    out_ << ", " << (news.pointerHeld ? "held" : "free") << ", " << name(verdict) << ", ";
    // The outer braces stand for the optional and the inner ones for its pair: 640 by 480 prints
    // as {{640, 480}}, no answer as {}.
    if (answer.size) {
        out_ << "{{" << answer.size->first << ", " << answer.size->second << "}}";
    } else {
        out_ << "{}";
    }
    out_ << ", ";
    if (answer.corner) {
        out_ << "{{" << answer.corner->first << ", " << answer.corner->second << "}}";
    } else {
        out_ << "{}";
    }
    out_ << "},\n" << std::flush;
}

PlacementRecordingOnRequest::PlacementRecordingOnRequest() {
    if (std::getenv("QM_PLACEMENT_RECORD") != nullptr) {
        UIWindowSdl::setPlacementWitness(
            [record = std::make_shared<PlacementRecord>(std::cerr)](
                char const* request, PlacementNews const& news, PlacementAnswer const& answer, int mover) {
                record->write(request, news, answer, static_cast<Mover>(mover));
            });
    }
}

PlacementRecordingOnRequest::~PlacementRecordingOnRequest() {
    UIWindowSdl::setPlacementWitness(nullptr);
}

}  // namespace qm::test
