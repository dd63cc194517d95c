#pragma once

// What the 3D sequencer tests share: cables of a few shapes and a design of two cables with
// sequences and skipped measurements.

#include "survey/cable_drawing.h"
#include "survey/sequencer_design.h"

#include <vector>

namespace qv::test {

/// `n` electrodes `spacing` metres apart along x from the origin, numbered 1, 2, ...
inline cable straightCable(int n, double spacing) {
    arofcomplexM points;
    for (int i = 0; i < n; ++i) points.push_back({i * spacing, 0.0});
    return CableFromPoints(points, spacing);
}

/// A cable through the given plan points, numbered 1, 2, ...
inline cable cableThrough(const std::vector<std::pair<double, double>>& points, double spacing) {
    arofcomplexM plan;
    for (const auto& [x, y] : points) plan.push_back({x, y});
    return CableFromPoints(plan, spacing);
}

inline measrec quad(std::int32_t a, std::int32_t b, std::int32_t m, std::int32_t n, bool skip = false) {
    measrec r;
    r.a = a;
    r.b = b;
    r.m = m;
    r.n = n;
    r.skip = skip;
    return r;
}

/// Two cables: four electrodes with numbers 11..14 and coordinates that show the rounding of the
/// IRIS files, a pole-pole sequence with one skipped measurement and a dipole-dipole sequence;
/// and a second straight cable of three electrodes with one pole-dipole sequence.
inline SequencerDesign twoCableDesign() {
    SequencerDesign d;
    cable first;
    first.electrodeCount = 4;
    first.spacing = 5.0;
    const double xyz[4][3] = {{0, 0, 0}, {5, 0, 0}, {10, 0.5, 0}, {15.4, 0, -2}};
    for (int i = 0; i < 4; ++i) {
        cableelectrode e;
        e.x = xyz[i][0];
        e.y = xyz[i][1];
        e.z = xyz[i][2];
        e.number = 11 + i;
        e.rmt = i == 3;
        e.skp = i == 2;
        first.electrodes.push_back(e);
    }
    sequence pp;
    pp.array = static_cast<std::int32_t>(SequencerArray::PolePole);
    pp.name = "pole-pole";
    pp.measurements = {quad(1, -1, 0, -1), quad(2, -1, 0, -1, true), quad(3, -1, 1, -1)};
    pp.measurements[0].k = 31.4;
    pp.measurements[0].psdepth = 3.5;
    pp.measurements[0].x = 2.5;
    sequence dd;
    dd.array = static_cast<std::int32_t>(SequencerArray::DipoleDipole);
    dd.geometry = 2;
    dd.addReciprocity = true;
    dd.unstableCheck = true;
    dd.minDip = 1.5;
    dd.maxDip = 50;
    dd.maxK = 5000;
    dd.name = "dipole-dipole+r";
    dd.measurements = {quad(1, 0, 2, 3)};
    dd.measurements[0].k = 94.2;
    first.sequences = {pp, dd};

    cable second;
    second.electrodeCount = 3;
    second.spacing = 2.0;
    for (int i = 0; i < 3; ++i) {
        cableelectrode e;
        e.x = 100 + 2 * i;
        e.y = 50;
        e.number = i + 1;
        second.electrodes.push_back(e);
    }
    sequence pd;
    pd.array = static_cast<std::int32_t>(SequencerArray::PoleDipole);
    pd.geometry = 0;
    pd.name = "pole-dipole";
    pd.measurements = {quad(0, -1, 1, 2), quad(2, -1, 1, 0, true)};
    second.sequences = {pd};

    d.Cables = {first, second};
    d.activeCable = 0;
    d.activeSequence = 1;
    return d;
}

} // namespace qv::test
