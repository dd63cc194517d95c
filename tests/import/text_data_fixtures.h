#pragma once

// Small surveys for the text data writer and reader tests, with values that the written number
// forms hold exactly.

#include "common/no_value.h"
#include "core/mesh_state.h"
#include "core/model_state.h"
#include "core/survey_state.h"

#include <initializer_list>
#include <string>

namespace qv {

struct WriterFixture {
    SurveyState survey;
    MeshState mesh;
    ModelState model;
};

inline elec electrodeAt(double x, double y, double depth) {
    elec e;
    e.x = x;
    e.y = y;
    e.depth = depth;
    e.remote = RemoteOrdinary;
    return e;
}

inline datrec datum(int line, int m, int n) {
    datrec d;
    d.line = line;
    d.m = m;
    d.n = n;
    d.obsRoa = d.obsRes = d.calcRoa = d.calcRes = d.obsIp = d.calcIp = NoValue;
    d.weight = d.weightIp = 1.0;
    return d;
}

inline timelapsrec channel(double value, int kind) {
    timelapsrec c;
    c.value = value;
    c.kind = kind;
    return c;
}

inline float3d point(double x, double y, double z) {
    float3d p;
    p.x = x;
    p.y = y;
    p.z = z;
    return p;
}

/// Four electrodes on a line, IP present, three channels (kinds 0, 2, 6), an external point,
/// a water line and two topography points (z stored downward).
inline WriterFixture writerFixture() {
    WriterFixture f;
    SurveyState& s = f.survey;
    s.Electrodes = {electrodeAt(0, 0, 0), electrodeAt(10, 0, 0), electrodeAt(20, 2.5, 0), electrodeAt(30, 2.5, -1.5)};
    s.Channels = {channel(1, ChannelApparentResistivity), channel(2.5, ChannelIpWindow), channel(0.5, ChannelPhase)};
    const int none = static_cast<int>(NoValue);

    datrec d0 = datum(1, 2, 3);
    d0.obsRoa = 100;
    d0.obsRes = 12.3456;
    d0.weight = 0.5;
    d0.weightIp = 0.25;
    d0.obsIp = 3.25;
    d0.chObs = {100, 3.1, 0.0123};
    d0.calcRes = 12.5;
    d0.calcIp = 3;
    datrec d1 = datum(none, 2, -1);
    d1.obsRes = -0.05;
    d1.chObs = {NoValue, NoValue, NoValue};
    datrec d2 = datum(2, 3, 0);
    d2.calcRes = -7.25;
    d2.calcIp = 1.5;
    d2.chObs = {1, 2, 3};
    datrec d3 = datum(2, 3, -1);
    d3.obsRoa = 55.5;
    d3.weight = 0.75;
    d3.obsIp = 2;
    d3.chObs = {55.5, 2, 1};
    d3.calcRes = 0.5;
    d3.calcIp = 0.002;

    source s0;
    s0.a = 0;
    s0.b = 1;
    s0.data = {d0, d1};
    source s1;
    s1.a = 2;
    s1.b = -1;
    s1.data = {d2, d3};
    s.Sources = {s0, s1};
    s.ExternalCoords = {point(150, -2.5, 7)};
    s.WaterParams = {-5, 10, 3};
    f.mesh.TopoPoints = {point(0, 0, -100), point(12.5, -3, -101.25)};
    f.model.ParamPresent = {1, 1};
    return f;
}

/// Signed data without IP and with a single channel (too few for a channel line).
inline WriterFixture signedWriterFixture() {
    WriterFixture f;
    SurveyState& s = f.survey;
    s.SignedDataAllowed = true;
    s.Electrodes = {electrodeAt(0, 0, 0), electrodeAt(10, 0, 0), electrodeAt(20, 2.5, 0), electrodeAt(30, 2.5, -1.5)};
    s.Channels = {channel(1, ChannelResistance)};
    datrec d = datum(7, 2, 3);
    d.obsRes = -0.2;
    d.chObs = {-0.2};
    datrec pole = datum(7, 2, -1);
    pole.obsRes = 3;
    pole.chObs = {3};
    source s0;
    s0.a = 0;
    s0.b = 1;
    s0.data = {d, pole};
    s.Sources = {s0};
    f.model.ParamPresent = {1, 0};
    return f;
}

/// A text data file of `readings` dense readings: "a b c d v" rows over 10 electrodes on a line,
/// every ordered choice of four of them in turn, about 10 bytes a reading.
inline std::string denseReadingsText(std::size_t readings) {
    std::string text = "c1x c2x p1x p2x ro_a\n";
    text.reserve(text.size() + 10 * readings);
    for (std::size_t k = 0; k < readings;)
        for (char a = '0'; a <= '9' && k < readings; ++a)
            for (char b = '0'; b <= '9' && k < readings; ++b)
                for (char m = '0'; m <= '9' && k < readings; ++m)
                    for (char n = '0'; n <= '9' && k < readings; ++n) {
                        if (a == b || a == m || a == n || b == m || b == n || m == n) continue;
                        text += {a, ' ', b, ' ', m, ' ', n, ' ', static_cast<char>('1' + (a + m) % 9), '\n'};
                        ++k;
                    }
    return text;
}

} // namespace qv
