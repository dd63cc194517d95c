/*
 * Turns a finished pseudo-section into text for other programs and marks black as transparent in a
 * PNG. The point, blanking and level files are each built as a list of lines by one function and
 * written by a thin companion, so the contents can be had without touching the disk.
 * SurferScriptLines ties such files together by name in a script that grids, colours and masks the
 * section. BlankingOutline supplies the border by walking the triangle edges that have no
 * neighbour, so it needs the mesh with its adjacency already built. The KML lines place a picture
 * on the ground by its latitude and longitude limits.
 */
#include "charts/pseudo_section_export.h"

#include "charts/level_files.h"
#include "charts/text_file.h"
#include "core/number_text.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qv {

namespace {

// Adding +0 turns a negative zero (a zero depth times -1) into the zero other programs expect.
std::string exp23(double x) { return floatToTextExponent23(x + 0.0); }

// The sign put on the vertical coordinate in both the point file and the blanking file, so that
// the two agree.
double sideSign(const SectionAxes& axes) { return axes.leftInverted ? -1.0 : 1.0; }

} // namespace

// Gives a header and then one row per point, from the original coordinates rather than the drawing
// ones. Z is scaled by ValueScale before its logarithm is taken, so the fourth column belongs to
// the scaled value.
std::vector<std::string> XyzFileLines(const PseudoSectionData& data, const SectionAxes& axes) {
    const bool log = data.LogScale;
    std::vector<std::string> lines{log ? "X Y Z LOG10(Z)" : "X Y  Z"};
    const int last = data.PointCount - 1;
    const double s = sideSign(axes), k = data.ValueScale;
    for (int i = 1; i <= last; ++i) {
        const dVertex3d& p = data.PointList[static_cast<std::size_t>(i)];
        double z = p.Value * k;
        double l = log ? std::log10(z) : 0.0;
        // Exact comparison: only a truly constant column needs the nudge.
        if (i == 1 && p.Value == data.PointList[static_cast<std::size_t>(last)].Value) {
            // The first row is nudged when the first and last points hold the same value; the
            // other points are not looked at. In logarithmic mode the nudge is a factor on both
            // columns.
            if (log) {
                l *= 1.0001;
                z *= 1.0001;
            } else {
                // An addition, unlike a factor, also changes a value of 0.
                z += 0.000001;
            }
        }
        // The sign of yFactor is dropped here and the direction comes from sideSign alone: a depth
        // of 5 with factor -1, offset 0 and an inverted left axis is written as -5.
        std::string line = exp23(p.OrigX * axes.xFactor) + " " +
                           exp23(std::fabs(axes.yFactor) * (p.OrigY + axes.yOffset) * s) + " " + exp23(z);
        if (log) line += " " + exp23(l);
        lines.push_back(std::move(line));
    }
    return lines;
}

bool WriteXyzFile(const std::string& path, const PseudoSectionData& data, const SectionAxes& axes,
                  std::string* error) {
    return writeTextFileCrLf(path, XyzFileLines(data, axes), error);
}

// Collects the border edges, chains them point to point, turns the ring to a fixed direction and
// closes it by repeating its first point. Without any border edge the result is empty. The entries
// are indices into PointList.
std::vector<int> BlankingOutline(const PseudoSectionData& data) {
    struct Edge {
        int r, s;
    };
    std::vector<Edge> edges;
    for (int t = 1; t <= data.TriangleCount; ++t) {
        const Triangle& tr = data.tri(t);
        if (tr.Removed) continue;
        // Side e joins corners e and e + 1, with corner 0 after corner 2; a neighbour number of 0
        // means that no triangle lies across it.
        for (int e = 0; e < 3; ++e)
            if (tr.Nb[static_cast<std::size_t>(e)] == 0)
                edges.push_back({tr.P[static_cast<std::size_t>(e)], tr.P[static_cast<std::size_t>((e + 1) % 3)]});
    }
    if (edges.empty()) return {};
    std::vector<int> chain{edges[0].r, edges[0].s};
    // An outline that touches itself may never close: at most one step per boundary edge.
    for (std::size_t step = 0; chain.back() != chain.front() && step < edges.size(); ++step) {
        const int last = chain.back(), before = chain[chain.size() - 2];
        bool found = false;
        // Edges are matched in either direction, and the point before the last one is excluded so
        // that the walk does not go back along the edge it came by.
        for (const Edge& e : edges) {
            if (e.r == last && e.s != before) {
                chain.push_back(e.s);
                found = true;
                break;
            }
            if (e.s == last && e.r != before) {
                chain.push_back(e.r);
                found = true;
                break;
            }
        }
        // A dead end leaves an open chain, which is still used and closed below.
        if (!found) break;
    }
    // The repeated start would be counted twice when the ring is rotated or reversed; it is added
    // again at the end.
    if (chain.size() > 1 && chain.back() == chain.front()) chain.pop_back();

    auto pt = [&](int i) -> const dVertex3d& { return data.PointList[static_cast<std::size_t>(i)]; };
    // Finds the leftmost point, the first one on ties, and brings it to the front. The start
    // matters because the sum below leaves out the corner triples that wrap round the end.
    std::size_t first = 0;
    for (std::size_t i = 1; i < chain.size(); ++i)
        if (pt(chain[i]).X < pt(chain[first]).X) first = i;
    std::rotate(chain.begin(), chain.begin() + static_cast<std::ptrdiff_t>(first), chain.end());

    // Adds the signed areas of successive corner triples. For (0,0), (1,0), (1,1), (0,1) the sum
    // is 0.5 + 0.5 = 1; a positive sum, meaning counter-clockwise with Y upwards, reverses the
    // ring.
    double area = 0.0;
    for (std::size_t i = 0; i + 2 < chain.size(); ++i) {
        const dVertex3d &a = pt(chain[i]), &b = pt(chain[i + 1]), &c = pt(chain[i + 2]);
        area += ((b.X - a.X) * (c.Y - a.Y) - (b.Y - a.Y) * (c.X - a.X)) / 2.0;
    }
    if (area > 0.0) std::reverse(chain.begin(), chain.end());
    chain.push_back(chain.front());
    return chain;
}

// Writes one continuous line: round the section's outline, then along the corners of the box about
// all points, then back to the start. This way the outline and the box bound a single area between
// them.
std::vector<std::string> BlankingFileLines(const PseudoSectionData& data, const SectionAxes& axes) {
    const std::vector<int> outline = BlankingOutline(data);
    std::vector<complex> vertices;
    for (int i : outline) {
        const dVertex3d& p = data.PointList[static_cast<std::size_t>(i)];
        vertices.push_back({p.X, p.Y});
    }
    double minX = 1e30, maxX = -1e30, minY = 1e30, maxY = -1e30;
    for (int i = 1; i < data.PointCount; ++i) {
        const dVertex3d& p = data.PointList[static_cast<std::size_t>(i)];
        minX = std::min(minX, p.X);
        maxX = std::max(maxX, p.X);
        minY = std::min(minY, p.Y);
        maxY = std::max(maxY, p.Y);
    }
    const complex start = vertices.empty() ? complex{minX, minY} : vertices.front();
    // An outline of four points has five entries with its closing one, and five more are added
    // here, so the header reads "10,1". Without an outline just the closed box remains.
    vertices.insert(vertices.end(), {{minX, minY}, {maxX, minY}, {maxX, maxY}, {minX, maxY}, start});
    // These are drawing coordinates, so x is written unchanged and y gets only its factor, sign
    // included, and the side sign.
    const double fy = axes.yFactor * sideSign(axes);
    std::vector<std::string> lines{std::to_string(vertices.size()) + ",1"};
    for (const complex& v : vertices) lines.push_back(exp23(v.re) + " " + exp23(fy * v.im));
    return lines;
}

bool WriteBlankingFile(const std::string& path, const PseudoSectionData& data, const SectionAxes& axes,
                       std::string* error) {
    return writeTextFileCrLf(path, BlankingFileLines(data, axes), error);
}

// Copies the levels as they stand and hands ValueScale over as Factor, the same scale that
// multiplies Z in the point file.
std::vector<std::string> SectionLevelFileLines(const PseudoSectionData& data) {
    LevelEditorData levels;
    levels.Levels = data.Levels;
    levels.LevelCount = data.LevelCount;
    levels.FillColors = data.FillColors;
    levels.LineColors = data.LineColors;
    levels.LineVisible = data.ShowLine;
    levels.Factor = data.ValueScale;
    return LevelsToLvlLines(levels);
}

bool WriteLevelFile(const std::string& path, const PseudoSectionData& data, std::string* error) {
    return writeTextFileCrLf(path, SectionLevelFileLines(data), error);
}

// 100 points give a size of 100 and 50 points give 71. The size stays at 30 for up to 9 points and
// at 200 from 400 points on; a negative count is treated as 0.
int SurferGridSize(int pointCount) {
    const double n = std::min(std::max(10.0 * std::sqrt(static_cast<double>(std::max(pointCount, 0))), 30.0), 200.0);
    return static_cast<int>(roundHalfEven(n));
}

// The low byte is red and the third one blue: 0x0080FF becomes "RGB(255,128,0)".
std::string SurferRgbText(TColor color) {
    const auto c = static_cast<std::uint32_t>(color);
    return "RGB(" + std::to_string(c & 0xFF) + "," + std::to_string((c >> 8) & 0xFF) + "," +
           std::to_string((c >> 16) & 0xFF) + ")";
}

// Basic writes a quote inside a string as two quotes. The surrounding quotes are left to the
// caller.
std::string SurferQuoted(const std::string& path) {
    std::string out;
    for (char c : path) {
        out += c;
        if (c == '"') out += '"';
    }
    return out;
}

std::vector<std::string> SurferScriptLines(const SurferScriptInput& in) {
    const std::string q = "\"";
    const std::string D = SurferQuoted(in.dataFile), G = SurferQuoted(in.gridFile), L = SurferQuoted(in.levelFile),
                      B = SurferQuoted(in.blankingFile);
    // The script first tries a running Surfer; if GetObject fails, the error jump leads to
    // CreateObject. The map stays hidden while it is being set up and is shown near the end.
    std::vector<std::string> s = {
        "Sub Main",
        "Dim SurferApp As Object",
        "Dim Plot1 As Object",
        "On Error GoTo createnew",
        "Set SurferApp = GetObject(, \"Surfer.Application\")",
        "On Error GoTo 0",
        "GoTo skipnew",
        "createnew:",
        "Set SurferApp = CreateObject(\"Surfer.Application\")",
        "skipnew:",
        "Set Plot1 = SurferApp.Documents.Add",
        "SurferApp.WindowState=srfWindowStateMaximized",
        "SurferApp.Visible = True",
        "SurferApp.GridData(DataFile:=" + q + D + q + ",OutGrid:=" + q + G + q + ",ShowReport:=false,xCol:=1,yCol:=2,zCol:=" +
            std::to_string(in.zColumn) + ",NumCols:=" + std::to_string(in.numCols) + ",NumRows:=" +
            std::to_string(in.numRows) +
            ",Algorithm:=9,OutFmt:=1,DupMethod:=15,xDupTol:=0.01,yDupTol:=0.01)",
        "Dim map As Object",
        "Set map = Plot1.Shapes.AddContourMap(GridFileName:=" + q + G + q + ")",
        "map.Visible = false",
        "Map.Axes(1).Title =\"X\"",
        "Map.Axes(3).Title =\"Z\"",
        "Dim ContourMap As Object",
        "Set ContourMap=map.OverLays.Item(1)",
        "ContourMap.SmoothContours=4",
        "ContourMap.FillContours=false",
        "ContourMap.ShowColorScale=false",
        "ContourMap.Levels.LoadFile(" + q + L + q + ")",
    };
    const int fills = static_cast<int>(in.fillColors.size());
    // The script counts level items from 1, so entry i goes to item i + 1. With 17 fill colours
    // items 1 to 16 are written; with none or one the loop does not run.
    for (int i = 0; i + 1 < fills; ++i) {
        const std::string item = "ContourMap.Levels.Item(" + std::to_string(i + 1) + ")";
        s.push_back(item + ".Fill.ForeColor=" + SurferRgbText(in.fillColors[static_cast<std::size_t>(i)]));
        if (!in.lineColors.empty()) {
            // When there are fewer line colours than items, the last one is used for the rest.
            const std::size_t j = std::min<std::size_t>(static_cast<std::size_t>(i), in.lineColors.size() - 1);
            s.push_back(item + ".Line.ForeColor=" + SurferRgbText(in.lineColors[j]));
        }
        // With no levels k is -1, and the line counts as hidden; so does one without an entry in
        // showLine. Hidden lines get the invisible style.
        const int k = std::min(i, in.levelCount - 1);
        const bool lineShown = k >= 0 && k < static_cast<int>(in.showLine.size()) && in.showLine[static_cast<std::size_t>(k)];
        if (!in.showIsolines || !lineShown) s.push_back(item + ".Line.Style=\"invisible\"");
        s.push_back(item + ".ShowLabel=false");
    }
    s.insert(s.end(), {
                          "ContourMap.BlankFill.ForeColor=srfColorwhite",
                          "ContourMap.BlankFill.Pattern=\"solid\"",
                          "map.BackgroundFill.ForeColor=" + SurferRgbText(in.fillColors.empty() ? 0xFFFFFF : in.fillColors[0]),
                          "map.BackgroundFill.Pattern=\"solid\"",
                          "ContourMap.FillContours=true",
                          "ContourMap.ShowColorScale=true",
                          "ContourMap.Visible=true",
                          "SurferApp.ActiveWindow.Zoom(1)",
                          "ContourMap.ColorScale.FirstLabel=1",
                          "Set  Map1=Plot1.Shapes.AddBaseMap(" + q + B + q + "," + q + "Defaults=1,AreasToCurves=0" + q + ")",
                          "Map1.Visible=false",
                      });
    // The blanking file is loaded as a second map with a solid white fill. Its own axes would
    // double those of the contour map, so their labels and ticks are switched off.
    for (int axis = 1; axis <= 4; ++axis) {
        s.push_back("Map1.Axes.Item(" + std::to_string(axis) + ").ShowLabels=false");
        s.push_back("Map1.Axes.Item(" + std::to_string(axis) + ").MajorTickLength=0");
    }
    s.insert(s.end(), {
                          "Map.Axes.Item(2).ShowLabels=false",
                          "Map.Axes.Item(2).MajorTickLength=0",
                          "Map.Axes.Item(4).ShowLabels=false",
                          "Map.Axes.Item(4).MajorTickLength=0",
                          "Set BLNMap=Map1.OverLays.Item(1)",
                          "BLNMap.Fill.ForeColor=srfColorwhite",
                          "BLNMap.Fill.Pattern=\"solid\"",
                          "map.Visible=true",
                          "Map1.Visible=true",
                          "End Sub",
                      });
    return s;
}

// Takes two opposite corners in either order, with latitude in re and longitude in im: (50, 8) and
// (49, 9) give north 50, south 49, east 9 and west 8.
KmlBox KmlBoxOf(const complex& latLon1, const complex& latLon2) {
    return {std::max(latLon1.re, latLon2.re), std::min(latLon1.re, latLon2.re), std::max(latLon1.im, latLon2.im),
            std::min(latLon1.im, latLon2.im)};
}

namespace {
// Works in one pass over the input, so the ampersands it puts in itself are not escaped again.
std::string xmlEscaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += c;
        }
    }
    return out;
}
} // namespace

// The picture name is the only free text among the lines and is escaped, since a file name may
// hold an ampersand or a quote.
std::vector<std::string> KmlFileLines(const std::string& pictureName, const KmlBox& box) {
    auto deg = [](double v) { return FloatToTextDigits(v, 8, 1); };
    return {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
            "<kml xmlns=\"http://www.opengis.net/kml/2.2\">",
            "  <Folder>",
            "    <name>Ground Overlays</name>",
            "    <description>Examples of ground overlays</description>",
            "    <GroundOverlay>",
            "      <name>Overlay on terrain</name>",
            "      <description>Exported from vurn software</description>",
            "      <Icon>",
            "<href>" + xmlEscaped(pictureName) + "</href>",
            "      </Icon>",
            "<altitudeMode>clampToGround</altitudeMode>",
            "      <LatLonBox>",
            "        <north>" + deg(box.north) + "</north>",
            "        <south>" + deg(box.south) + "</south>",
            "        <east>" + deg(box.east) + "</east>",
            "        <west>" + deg(box.west) + "</west>",
            "      </LatLonBox>",
            "    </GroundOverlay>",
            "  </Folder>",
            "</kml>"};
}

// Inserts a tRNS chunk naming black as the transparent colour. All checks come before the single
// insertion, so the picture is unchanged whenever false is returned; error may be null.
bool AddPngTransparentBlack(std::vector<std::uint8_t>& png, std::string* error) {
    auto fail = [&](const char* why) {
        if (error) *error = why;
        return false;
    };
    static const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // Signature, then IHDR: length 13, type, width, height, depth, colour type, ..., CRC.
    if (png.size() < 8 + 25 || std::memcmp(png.data(), signature, 8) != 0 || std::memcmp(png.data() + 12, "IHDR", 4) != 0)
        return fail("not a PNG picture");
    // PNG numbers have their high byte first.
    const std::uint32_t ihdrLength = (png[8] << 24) | (png[9] << 16) | (png[10] << 8) | png[11];
    if (ihdrLength != 13) return fail("the PNG header chunk is damaged");
    // The header data starts at byte 16 with width and height of four bytes each, so bit depth is
    // byte 24 and colour type byte 25. The chunk built below fits only RGB with two bytes per
    // sample.
    if (png[24] != 16 || png[25] != 2) return fail("the PNG does not hold 16-bit RGB samples");
    // Walk the chunks: a second tRNS would make the file invalid.
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::uint32_t length = (png[at] << 24) | (png[at + 1] << 16) | (png[at + 2] << 8) | png[at + 3];
        if (std::memcmp(png.data() + at + 4, "tRNS", 4) == 0) return fail("the PNG already has a transparency chunk");
        // Each chunk has 12 bytes besides its data: length, type and CRC. Comparing with what is
        // left, before stepping on, keeps the position inside the buffer.
        if (length > png.size() - at - 12) return fail("a PNG chunk runs past the end of the file");
        at += 12 + length;
    }
    // Six data bytes hold three 16-bit samples of 0, so only pixels that are exactly black match.
    std::vector<std::uint8_t> chunk = {0, 0, 0, 6, 't', 'R', 'N', 'S', 0, 0, 0, 0, 0, 0};
    // The CRC covers the type and the data, 4 + 6 = 10 bytes, but not the length field in front.
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), chunk.data() + 4, 10);
    for (int shift = 24; shift >= 0; shift -= 8) chunk.push_back(static_cast<std::uint8_t>((crc >> shift) & 0xFF));
    // The header chunk takes 4 + 4 + 13 + 4 = 25 bytes after the signature. Placed right behind
    // it, the new chunk comes before the image data, as the format demands.
    png.insert(png.begin() + 8 + 25, chunk.begin(), chunk.end());
    return true;
}

} // namespace qv
