/*
 * Turns snapped clicks into a path and the path into evenly spaced electrodes. Start sets the
 * count and spacing and must come first, because the initial mode Idle ignores clicks. A click or
 * move that changes the path ends in place(), which recomputes the electrodes from the whole path,
 * so the two stay in step. RightClick turns the placed points into a cable and returns to Idle.
 */
#include "survey/cable_drawing.h"

#include "core/number_text.h"

#include <cmath>

namespace qv {

complex SnapToGrid(complex p, double spacing) {
    // With spacing 5 the step is 2.5, so x = 6 is 2.4 steps, rounds to 2 and lands on 5.
    const double step = spacing / 2.0;
    return {roundHalfEven(p.re / step) * step, roundHalfEven(p.im / step) * step};
}

arofcomplexM PlaceElectrodesAlongPath(const arofcomplexM& path, int count, double spacing) {
    arofcomplexM out;
    if (path.empty() || count <= 0) return out;
    out.reserve(static_cast<std::size_t>(count));
    out.push_back(path.front());
    const std::size_t segments = path.size() - 1;
    for (int k = 1; k < count; ++k) {
        if (segments == 0) {
            out.push_back(path.front());
            continue;
        }
        const double target = k * spacing;
        double walked = 0.0;
        for (std::size_t j = 0; j < segments; ++j) {
            const complex a = path[j], b = path[j + 1];
            const double length = std::hypot(b.re - a.re, b.im - a.im);
            // The last segment takes what no earlier one reached, and t may then exceed 1: with
            // spacing 5 and a single segment of 8 m, electrode 2 has target 10 and t = 1.25.
            if (walked + length >= target || j + 1 == segments) {
                const double t = length > 0.0 ? (target - walked) / length : 0.0;
                out.push_back({a.re + (b.re - a.re) * t, a.im + (b.im - a.im) * t});
                break;
            }
            walked += length;
        }
    }
    return out;
}

cable CableFromPoints(const arofcomplexM& points, double spacing) {
    cable c;
    c.electrodeCount = static_cast<std::int32_t>(points.size());
    c.spacing = spacing;
    for (std::size_t i = 0; i < points.size(); ++i) {
        cableelectrode e;
        e.x = points[i].re;
        e.y = points[i].im;
        e.number = static_cast<std::int32_t>(i + 1);
        c.electrodes.push_back(e);
    }
    return c;
}

complex CableDrawing::Start(int count, double spacing) {
    count_ = count;
    spacing_ = spacing;
    path_.clear();
    placed_.clear();
    mode_ = DrawingMode::Waiting;
    const double side = 0.7 * (count - 1) * spacing;
    return {side, side};
}

void CableDrawing::LeftClick(complex at) {
    const complex p = SnapToGrid(at, spacing_);
    if (mode_ == DrawingMode::Waiting) {
        path_ = {p, p};
        mode_ = DrawingMode::Drawing;
    } else if (mode_ == DrawingMode::Drawing) {
        path_.back() = p;
        // The new moving end starts on the node just fixed, so until the mouse moves the last
        // segment has length 0 and the surplus electrodes sit on that node.
        path_.push_back(p);
    } else {
        return;
    }
    place();
}

void CableDrawing::MouseMove(complex at) {
    if (mode_ != DrawingMode::Drawing) return;
    path_.back() = SnapToGrid(at, spacing_);
    place();
}

std::optional<cable> CableDrawing::RightClick(complex at) {
    if (mode_ != DrawingMode::Drawing) return std::nullopt;
    path_.back() = SnapToGrid(at, spacing_);
    place();
    // The cable has to be built before placed_ is cleared below.
    cable c = CableFromPoints(placed_, spacing_);
    mode_ = DrawingMode::Idle;
    path_.clear();
    placed_.clear();
    return c;
}

void CableDrawing::place() { placed_ = PlaceElectrodesAlongPath(path_, count_, spacing_); }

} // namespace qv
