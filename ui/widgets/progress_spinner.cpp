/*
 * Draws a ring of dots whose angles come only from the clock, so a late frame makes the motion
 * less smooth but not slower. While the spinner is shown, a tick repaints and requests the next
 * one. Once it is hidden that chain ends, and a visibility change or an update starts it again.
 */
#include "ui/widgets/progress_spinner.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

#include <boost/make_shared.hpp>

#include "ui/core/style_tags.h"
#include "ui/gfx/canvas.h"
#include "ui/gfx/matrix44.h"
#include "ui/gfx/paint.h"

namespace qm {

namespace {

constexpr int kDots = 11;
// Periods of the turns about x, y and z, in microseconds.
constexpr std::int64_t kPeriodX = 4'000'000;
// The three periods share few factors, so the angles return to zero together only about every 300
// days.
constexpr std::int64_t kPeriodY = 5'554'000;
constexpr std::int64_t kPeriodZ = 4'666'000;

std::int64_t steadyNanos() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The angle of time t within a period, in radians.
double turn(std::int64_t micros, std::int64_t period) {
    // The remainder is taken in integers, so a large clock value costs no precision. At 5,000,000
    // with a period of 4,000,000 it is 1,000,000, a quarter turn.
    return 2 * std::numbers::pi * double(micros % period) / double(period);
}

gfx::Matrix44 rotation(gfx::Vec3 axis, double angle) {
    return gfx::Matrix44::rotateUnitSinCos(axis, float(std::sin(angle)), float(std::cos(angle)));
}

}  // namespace

ProgressSpinner::ProgressSpinner() : clock_(steadyNanos), handlerToken_(boost::make_shared<const int>(0)) {
    setMouseEnabled(false);
    setFixedSize(50, 50);
    // Reaches the spinner when an ancestor's visibility changes too.
    visibilityChanged.then(handlerToken_, this, &ProgressSpinner::requestTickWhenShown);
}

ProgressSpinner::~ProgressSpinner() = default;

void ProgressSpinner::setClock(Clock clock) {
    // Calling an empty function would throw in draw, hence the fallback.
    clock_ = clock ? std::move(clock) : Clock(steadyNanos);
    repaint();
}

void ProgressSpinner::draw(gfx::Canvas& canvas) {
    const std::int64_t micros = clock_() / 1000;
    const gfx::Matrix44 rx = rotation({1, 0, 0}, turn(micros, kPeriodX));
    const gfx::Matrix44 ry = rotation({0, 1, 0}, turn(micros, kPeriodY));
    const gfx::Matrix44 rz = rotation({0, 0, 1}, turn(micros, kPeriodZ));
    // Turned about x first, then z, then y.
    const gfx::Matrix44 m = ry * rz * rx;

    gfx::Paint paint(styles().value<styles::TextColor>());
    paint.setAntiAlias(true);
    paint.setStyle(gfx::Paint::Style::Fill);
    const float w = size().width;
    const float h = size().height;
    const float side = std::min(w, h);
    for (int k = 0; k < kDots; ++k) {
        const double a = 2 * std::numbers::pi * k / kDots;
        // The ring has radius 1, so z stays within -1 to 1 and the divisor below within 2 to 4,
        // never zero. With a side of 50, a dot's radius runs from about 3.4 to 6.9.
        const gfx::Vec4 p = m.map(float(std::cos(a)), float(std::sin(a)), 0, 1);
        // Nearer dots (smaller z) come out larger.
        const float s = side * 1.1f / (p.z + 3);
        canvas.drawCircle({p.x * s + w * 0.5f, p.y * s + h * 0.5f}, s * 0.25f, paint);
    }
}

void ProgressSpinner::tick() {
    repaint();
    requestTickWhenShown();
}

void ProgressSpinner::update(const ChangeSet& changes) {
    UIComponent::update(changes);
    requestTickWhenShown();
}

void ProgressSpinner::requestTickWhenShown() {
    if (isShown()) {
        requestTick();
    }
}

}  // namespace qm
