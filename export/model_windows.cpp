/*
 * Reads layered model text and turns layered or gridded models into views ready for drawing.
 * ReadLayFile checks the header, then walks the layers with one line cursor and hands over a
 * complete LayFile; LayWindows makes one view for each named slot of it, as Mod2dWindows does for
 * each parameter of a ModelFile. Both view builders measure depth from the highest column top and
 * share hangNodes for the node grid and ParamValueCaption for the labels.
 */
#include "export/model_windows.h"

#include "charts/text_file.h"
#include "core/number_text.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

std::string lowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool allFinite(const arofdoubleM& v) {
    return std::all_of(v.begin(), v.end(), [](double x) { return std::isfinite(x); });
}

/// Node grid of columns at `xs` with tops `tops` (down-positive) over `levels`.
ararofcomplexM hangNodes(const arofdoubleM& xs, const arofdoubleM& tops, const arofdoubleM& levels, double topoc) {
    ararofcomplexM nodes;
    // tops must be as long as xs. Too few columns or levels, or a last level of 0, gives an empty
    // grid; past this line max_element has a range that is not empty.
    if (xs.size() < 2 || levels.size() < 2 || levels.back() == 0.0) return nodes;
    const double topMax = *std::max_element(tops.begin(), tops.end());
    nodes.resize(xs.size());
    for (std::size_t i = 0; i < xs.size(); ++i)
        for (double z : levels) nodes[i].push_back({xs[i], ImportedNodeZ(tops[i], topMax, z, levels.back(), topoc)});
    return nodes;
}

} // namespace

bool ReadLayFile(std::string_view text, const std::string& name, LayFile& out, std::string& message) {
    const std::vector<std::string_view> lines = splitTextLines(text);
    // Keywords are searched in the lowered copies while numbers are parsed from the original
    // lines; both lists share the same indices.
    std::vector<std::string> lower;
    lower.reserve(lines.size());
    for (std::string_view l : lines) lower.push_back(lowerAscii(l));
    auto refuse = [&](const std::string& why) {
        message = name + ": " + why;
        return false;
    };
    if (lines.empty() || lower[0].find("tarsoke") == std::string::npos)
        return refuse("no layered model file (its first line lacks \"tarsoke\")");
    auto numbers = [&](std::size_t i) { return ParseDoubles(lines[i]); };
    if (lines.size() < 5) return refuse("the file ends before its fifth line");
    const arofdoubleM count = numbers(3);
    if (count.empty() || !std::isfinite(count[0]) || count[0] < 0)
        return refuse("line 4 holds no layer count");
    const arofdoubleM head = numbers(4);
    if (head.size() < 3 || !allFinite(head)) return refuse("line 5 holds fewer than three numbers");
    // Every layer takes at least its x and z lines.
    if (count[0] > static_cast<double>(lines.size())) return refuse("line 4 counts more layers than the file has lines");
    // The count was bounded by the number of lines above, so the conversion cannot overflow; a
    // fractional 2.6 becomes 3 layers.
    const auto layerCount = static_cast<std::size_t>(std::llround(count[0]));

    LayFile f;
    f.bottom = head[2];
    f.shift = head.size() > 3 ? head[3] : 0.0;
    // keys and slotOf run in parallel. The first key found in a line wins. vel and vp share slot
    // 4, so slotNames keeps whichever of the two was read last.
    static const char* const keys[] = {"rho", "eta", "mag", "grav", "vel", "vp", "vs"};
    static const int slotOf[] = {0, 1, 2, 3, 4, 4, 5};
    std::size_t at = 4; // the line last read
    for (std::size_t l = 0; l < layerCount; ++l) {
        // If the fifth line lacks "bound", at goes from 4 to 5, the x and z lists are read at
        // indices 6 and 7, and value lines may start at 8. When the value loop below stopped at a
        // "bound" line, at already stands on it and must not move, or the x line would be skipped
        // as a heading.
        if (lower[at].find("bound") == std::string::npos) ++at;
        if (at + 2 >= lines.size()) return refuse("layer " + std::to_string(l + 1) + " has no boundary lines");
        const arofdoubleM xs = numbers(at + 1), zs = numbers(at + 2);
        if (xs.size() != zs.size() || xs.empty() || !allFinite(xs) || !allFinite(zs))
            return refuse("the boundary of layer " + std::to_string(l + 1) + " (lines " + std::to_string(at + 2) +
                          " and " + std::to_string(at + 3) + ") has x and z lists of different lengths");
        layer lay;
        for (std::size_t n = 0; n < xs.size(); ++n) lay.Boundary.push_back({xs[n], zs[n]});
        at += 2;
        while (at + 1 < lines.size()) {
            ++at;
            const std::string& s = lower[at];
            if (s.find("bound") != std::string::npos) break;
            for (int key = 0; key < 7; ++key) {
                if (s.find(keys[key]) == std::string::npos) continue;
                const int slot = slotOf[key];
                arofdoubleM v = numbers(at);
                if (!allFinite(v)) return refuse("line " + std::to_string(at + 1) + " holds a number out of range");
                lay.Values[static_cast<std::size_t>(slot)] = std::move(v);
                // This is the highest slot in use plus one, not the number of lists: a lone vs
                // line, slot 5, brings it to at least 6.
                lay.SlotCount = std::max(lay.SlotCount, slot + 1);
                f.slotNames[static_cast<std::size_t>(slot)] = keys[key];
                if (at + 1 < lines.size()) ++at; // the line after a value line is not read
                break;
            }
        }
        lay.BoundaryFlags.assign(lay.Boundary.size(), false);
        for (std::size_t s = 0; s < 6; ++s) lay.Fixed[s].assign(lay.Values[s].size(), false);
        f.layers.push_back(std::move(lay));
    }
    out = std::move(f);
    return true;
}

std::string ParamValueCaption(const std::string& name) {
    // In the Symbol font the letters s, r, h and c used below appear as the Greek sigma, rho, eta
    // and chi.
    const std::string unit = "<font name=arial size=-3>m";
    if (name == "vel") return "<font name=arial>V" + unit;
    if (name == "grav") return "<font name=symbol>s" + unit;
    if (name == "rho") return "<font name=symbol>r" + unit;
    if (name == "eta") return "<font name=symbol>h" + unit;
    if (name == "mag") return "<font name=symbol>c" + unit;
    return "<font name=arial>" + name + unit;
}

std::vector<ModelWindowView> Mod2dWindows(const ModelFile& file, const std::string& title, double ipDisplayScale) {
    // Elevation of column i: -topo_shift - topo_grid_i; the highest column is put at 0.
    arofdoubleM tops(file.xGrid.size(), 0.0);
    double highest = -1e300;
    for (std::size_t i = 0; i < tops.size(); ++i) {
        // A column past the end of topoGrid counts as 0. With a shift of 0 and grid values 5 and 2
        // the elevations are -5 and -2, so highest is -2 and the tops become 3 and 0.
        const double elevation = -file.topoShift - (i < file.topoGrid.size() ? file.topoGrid[i] : 0.0);
        tops[i] = elevation;
        highest = std::max(highest, elevation);
    }
    for (double& t : tops) t = highest - t;
    const ararofcomplexM nodes = hangNodes(file.xGrid, tops, file.zGrid, file.topoc);
    arofcomplexM outline;
    for (const complex& p : file.cutting) outline.push_back({p.re, highest - p.im});

    std::vector<ModelWindowView> windows;
    for (const ModelFileParam& p : file.params) {
        ModelWindowView w;
        w.title = title;
        w.name = p.name;
        w.caption = ParamValueCaption(p.name);
        w.logScale = p.isLog;
        w.displayFactor = p.name == "eta" ? ipDisplayScale : 1.0;
        w.hasRange = p.hasRange;
        w.range = p.range;
        w.nodes = nodes;
        w.cells = p.values;
        w.outline = outline;
        w.axisOffset = file.topoShift;
        windows.push_back(std::move(w));
    }
    return windows;
}

std::vector<ModelWindowView> LayWindows(const LayFile& file, const std::string& title, double ipDisplayScale) {
    std::vector<ModelWindowView> windows;
    if (file.layers.empty()) return windows;
    const arofcomplexM& first = file.layers[0].Boundary;
    arofdoubleM xs, tops;
    double highest = -1e300;
    for (const complex& p : first) {
        xs.push_back(p.re);
        tops.push_back(-file.shift - p.im);
        highest = std::max(highest, -file.shift - p.im);
    }
    for (double& t : tops) t = highest - t;
    const double depth = file.bottom - highest;
    const ararofcomplexM nodes = hangNodes(xs, tops, {0.0, depth / 2.0, depth}, 1.0);
    // Boundaries go where the top line put the first one.
    alayers moved;
    CopyLayers(file.layers, moved);
    // With a shift of 2 and first boundary depths 1 and 3, highest is -3 and the tops are 0 and 2;
    // adding 2 - 3 = -1 moves that boundary to the same 0 and 2. Deeper boundaries get the same
    // offset, so the distances between them stay as they were.
    for (layer& l : moved)
        for (complex& p : l.Boundary) p.im += file.shift + highest;

    for (std::size_t s = 0; s < 6; ++s) {
        const std::string& name = file.slotNames[s];
        if (name.empty()) continue;
        ModelWindowView w;
        w.title = title;
        w.name = name;
        w.caption = ParamValueCaption(name);
        w.logScale = name == "rho";
        w.displayFactor = name == "eta" ? ipDisplayScale : 1.0;
        w.nodes = nodes;
        w.axisOffset = file.shift;
        w.layered = true;
        CopyLayers(moved, w.layers);
        // Overwriting list 0 touches only this window's copy, so moved still holds its own slot 0
        // lists for the windows that follow.
        for (layer& l : w.layers) {
            l.Values[0] = l.Values[s];
            l.Fixed[0] = l.Fixed[s];
        }
        windows.push_back(std::move(w));
    }
    return windows;
}

} // namespace qv
