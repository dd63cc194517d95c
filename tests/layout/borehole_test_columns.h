#pragma once

// A lithology column of three layers (bottoms 2, 5 and 9 m) flagged as on the plane shown, in the
// editing layout, for the editor's tests.

#include "layout/boreholes.h"

#include <string>

namespace qv::test {

inline carotagedata threeLayerColumn(double xsec, const std::string& caption, arofintM colors = {255, 65280, 16711680},
                                     arofintM patterns = {0, 2, 1}, arofstrM names = {"clay", "sand", "granite"}) {
    carotagedata c;
    c.kind = 2;
    c.xsec = xsec;
    c.caption = caption;
    c.onsection = true;
    c.widthpct = 2.0;
    c.depths = {2, 5, 9};
    c.thick = {2, 3, 4};
    c.colors = std::move(colors);
    c.patterns = std::move(patterns);
    c.names = std::move(names);
    return c;
}

} // namespace qv::test
