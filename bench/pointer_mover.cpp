// Moves the pointer over a rectangle of the screen as a person's hand would, through XTest: MOVES moves
// INTERVAL_US microseconds apart, each one sent and seen by the server before the next, then a last
// one to X + 3, Y + 3 (bench/pointer_load waits for that one).
//
//   pointer_mover X Y WIDTH HEIGHT MOVES INTERVAL_US
#include <time.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 7) {
        std::fprintf(stderr, "usage: pointer_mover X Y WIDTH HEIGHT MOVES INTERVAL_US\n");
        return 2;
    }
    int const x = std::atoi(argv[1]);
    int const y = std::atoi(argv[2]);
    int const width = std::atoi(argv[3]);
    int const height = std::atoi(argv[4]);
    long const moves = std::atol(argv[5]);
    long const interval = std::atol(argv[6]) * 1000;
    if (width < 40 || height < 40 || moves < 1 || interval < 0) {
        std::fprintf(stderr, "pointer_mover: a rectangle of at least 40 x 40 and one move are needed\n");
        return 2;
    }
    Display* const display = XOpenDisplay(nullptr);
    int event = 0, error = 0, major = 0, minor = 0;
    if (display == nullptr || !XTestQueryExtension(display, &event, &error, &major, &minor)) {
        std::fprintf(stderr, "pointer_mover: no display with XTest\n");
        return 1;
    }
    // A zigzag well inside the rectangle, never at the last point.
    timespec next{};
    clock_gettime(CLOCK_MONOTONIC, &next);
    for (long i = 0; i < moves; ++i) {
        int const px = x + 10 + int((i * 7) % (width - 20));
        int const py = y + 10 + int((i * 3) % (height - 20));
        XTestFakeMotionEvent(display, -1, px, py, CurrentTime);
        XSync(display, False);
        next.tv_nsec += interval;
        while (next.tv_nsec >= 1000000000L) {
            next.tv_nsec -= 1000000000L;
            ++next.tv_sec;
        }
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
    }
    XTestFakeMotionEvent(display, -1, x + 3, y + 3, CurrentTime);
    XSync(display, False);
    XCloseDisplay(display);
    return 0;
}
