// Guards the files a pseudo-section hands to other programs against texts composed by hand: the
// XYZ header and number forms (inverted depth axis, constant-column nudge), the blanking polygon
// of one triangle, the level file and Surfer script of a two-level chart, the grid size, the KML
// overlay lines with edges from UTM corners worked out on the central meridian, the PNG
// transparency chunk, the ".sec" description and the thinning of background point sets.
#include "charts/pseudo_section_export.h"
#include "charts/section_background.h"
#include "charts/text_file.h"
#include "layout/utm.h"

#include <zlib.h>

#include <gtest/gtest.h>

#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace qv {
namespace {

/// A fresh folder removed with the test.
struct TempFolder {
    std::string root;
    TempFolder() {
        // mkdtemp replaces the six X in place, so the pattern must be a writable string of its
        // own.
        std::string pattern = (std::filesystem::temp_directory_path() / "qv-exports-XXXXXX").string();
        root = mkdtemp(pattern.data());
    }
    // The removal is recursive, so tests need not delete the files they put into the folder.
    ~TempFolder() { std::filesystem::remove_all(root); }
    std::string path(const std::string& name) const { return root + "/" + name; }
};

// Each triple is x, y, value. AddPoint numbers the points from 1, and the triangles built by hand
// below refer to them by these numbers.
PseudoSectionData pointsOf(std::initializer_list<std::array<double, 3>> points) {
    PseudoSectionData d;
    for (const auto& p : points) d.AddPoint(p[0], p[1], p[2], false, "");
    return d;
}

TEST(XyzFile, HeaderAndNumbersAsComposedByHand) {
    struct Case {
        const char* name;
        bool log, inverted;
        double yFactor, yOffset, valueScale;
        std::vector<std::string> expected;
    };
    // The sign of the written depth follows leftInverted and not the sign of yFactor: the third
    // case has factor -1 and still writes y = 2 as 2. Offset comes before factor, so the second
    // case gives (2 + 1) * 2 = 6. The logarithm is an extra column; Z itself stays linear.
    const std::vector<Case> cases = {
        {"linear, depth axis inverted: positive depths written negative", false, true, 1.0, 0.0, 1.0,
         {"X Y  Z", " 1.00000000000000E+0000 -2.00000000000000E+0000  1.50000000000000E+0002",
          " 3.00000000000000E+0000 -4.00000000000000E+0000  2.00000000000000E+0001"}},
        {"logarithmic with label factor 2 and offset 1 on an upward axis", true, false, 2.0, 1.0, 1.0,
         {"X Y Z LOG10(Z)", " 1.00000000000000E+0000  6.00000000000000E+0000  1.50000000000000E+0002  2.17609125905568E+0000",
          " 3.00000000000000E+0000  1.00000000000000E+0001  2.00000000000000E+0001  1.30102999566398E+0000"}},
        {"value scale 10 multiplies Z", false, false, -1.0, 0.0, 10.0,
         {"X Y  Z", " 1.00000000000000E+0000  2.00000000000000E+0000  1.50000000000000E+0003",
          " 3.00000000000000E+0000  4.00000000000000E+0000  2.00000000000000E+0002"}},
    };
    for (const Case& c : cases) {
        PseudoSectionData d = pointsOf({{1, 2, 150}, {3, 4, 20}});
        d.LogScale = c.log;
        d.ValueScale = c.valueScale;
        SectionAxes axes;
        axes.leftInverted = c.inverted;
        axes.yFactor = c.yFactor;
        axes.yOffset = c.yOffset;
        EXPECT_EQ(XyzFileLines(d, axes), c.expected) << c.name;
    }
}

TEST(XyzFile, FirstValueEqualToTheLastIsNudged) {
    PseudoSectionData d = pointsOf({{0, 1, 5}, {2, 1, 5}});
    const auto lines = XyzFileLines(d, {});
    // One header line and two points; the assertion stops the test before the lines are indexed.
    ASSERT_EQ(lines.size(), 3u);
    // A number takes 23 characters including its sign column, and a space separates the columns,
    // so Z starts at 2 * 24 = 48. Only the first line is altered, from 5 to 5.000001; the last
    // keeps its value.
    EXPECT_EQ(lines[1].substr(48), " 5.00000100000000E+0000");
    EXPECT_EQ(lines[2].substr(48), " 5.00000000000000E+0000");

    d.LogScale = true;
    const auto logLines = XyzFileLines(d, {});
    // log10(5) = 0.69897000433601886; times 1.0001.
    EXPECT_EQ(logLines[1].substr(48), " 5.00050000000000E+0000  6.99039901336452E-0001");
}

TEST(XyzFile, WithoutPointsOnlyTheHeaderIsWritten) {
    TempFolder dir;
    const std::string path = dir.path("empty.dat");
    // An empty list is not an error: the file is written and the call succeeds. No error text is
    // wanted here, so a null pointer is passed.
    ASSERT_TRUE(WriteXyzFile(path, PseudoSectionData{}, {}, nullptr));
    std::string text;
    ASSERT_TRUE(readTextFile(path, text, nullptr));
    // Lines end with CR and LF on each platform, and the header keeps two spaces before Z.
    EXPECT_EQ(text, "X Y  Z\r\n");
}

TEST(XyzFile, AFolderThatCannotBeWrittenIsReported) {
    std::string error;
    // The parent folder does not exist, so the file cannot be created; the call must return false
    // and leave a message.
    EXPECT_FALSE(WriteXyzFile("/nonexistent-folder/a.dat", pointsOf({{0, 0, 1}}), {}, &error));
    EXPECT_FALSE(error.empty());
}

TEST(BlankingFile, OneTriangleGivesNineVertices) {
    // a (0, 0), b (10, 0), c (5, 5) given as P1 = b, P2 = c, P3 = a: the chain b, c, a, rotated
    // to the leftmost vertex a: a, b, c; its signed area (b - a) x (c - a) / 2 = 25 > 0, so it is
    // reversed to c, b, a and closed; then the box corners and c again.
    PseudoSectionData d = pointsOf({{0, 0, 1}, {10, 0, 2}, {5, 5, 3}});
    Triangle t;
    // These are point numbers counted from 1, matching the order of the triples above.
    t.P = {2, 3, 1};
    d.Triangles.push_back(t);
    // The triangles are put in by hand instead of by Rebuild, so the count has to be set with
    // them. It is the plain number of triangles, unlike PointCount, which is one higher than the
    // number of points.
    d.TriangleCount = 1;
    SectionAxes axes;
    axes.leftInverted = true;
    axes.yFactor = 2.0;
    // The 9 counts four vertices of the closed outline, four box corners and the return to the
    // first vertex. With the inverted axis and factor 2, c at (5, 5) is written as 5, -10, and the
    // box runs from 0 to 10 in x and from 0 to -10 in y.
    const std::vector<std::string> expected = {
        "9,1",
        " 5.00000000000000E+0000 -1.00000000000000E+0001",
        " 1.00000000000000E+0001  0.00000000000000E+0000",
        " 0.00000000000000E+0000  0.00000000000000E+0000",
        " 5.00000000000000E+0000 -1.00000000000000E+0001",
        " 0.00000000000000E+0000  0.00000000000000E+0000",
        " 1.00000000000000E+0001  0.00000000000000E+0000",
        " 1.00000000000000E+0001 -1.00000000000000E+0001",
        " 0.00000000000000E+0000 -1.00000000000000E+0001",
        " 5.00000000000000E+0000 -1.00000000000000E+0001",
    };
    EXPECT_EQ(BlankingFileLines(d, axes), expected) << "a zero depth is written without a sign";
}

TEST(BlankingFile, AnOutlineThatCannotCloseStillEnds) {
    // Two triangles touching at one vertex: the outline visits that vertex twice.
    PseudoSectionData d = pointsOf({{0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {-1, 0, 1}, {0, -1, 1}});
    Triangle t1, t2;
    // Point 1 belongs to both triangles, so four outline edges meet there and the way on from it
    // is not unique.
    t1.P = {1, 2, 3};
    t2.P = {1, 4, 5};
    d.Triangles.push_back(t1);
    d.Triangles.push_back(t2);
    d.TriangleCount = 2;
    const std::vector<int> outline = BlankingOutline(d);
    // The triangles share no edge, so all six edges lie on the outline and a closed walk along
    // them has at most seven vertices. A longer result would mean that the walk went round again.
    EXPECT_LE(outline.size(), 7u);
    EXPECT_FALSE(outline.empty());
    EXPECT_TRUE(BlankingOutline(PseudoSectionData{}).empty());
}

PseudoSectionData twoLevelChart() {
    PseudoSectionData d = pointsOf({{0, 0, 5}, {10, 0, 15}, {5, 5, 25}});
    // The count is set by hand and must agree with the lists below: two levels, two line flags,
    // two line colours and three fill colours.
    d.LevelCount = 2;
    d.Levels = {10, 20};
    d.ShowLine = {true, true};
    d.LineColors = {rgbColor(0, 0, 255), rgbColor(0, 0, 255)};
    d.FillColors = {rgbColor(255, 0, 0), rgbColor(0, 255, 0), rgbColor(0, 0, 128)};
    // Off although both entries of ShowLine are on, so the script test can show that this switch
    // overrules the single lines.
    d.ShowIsolines = false;
    return d;
}

TEST(SurferFiles, LevelFileOfATwoLevelChart) {
    // LVL2 names the file format, not the number of levels. Level i takes fill colour i, so the
    // third colour, of the band above the last level, does not appear. The column after the level
    // is 1 for the first level and 0 for the second.
    const std::vector<std::string> expected = {
        "LVL2",
        "'Level Flags LColor LStyle LWidth FFGColor FBGColor FPattern FMode",
        " 1.00000000000000E+0001 1 \"R0 G0 B255\" \"Solid\" 0 \"R255 G0 B0\" \"Black\" \"Solid\" 1 1 1",
        " 2.00000000000000E+0001 0 \"R0 G0 B255\" \"Solid\" 0 \"R0 G255 B0\" \"Black\" \"Solid\" 1 1 1",
    };
    EXPECT_EQ(SectionLevelFileLines(twoLevelChart()), expected);
}

TEST(SurferFiles, ScriptOfATwoLevelChartWithoutIsolines) {
    const PseudoSectionData d = twoLevelChart();
    SurferScriptInput in;
    // The quotes inside the path check the escaping: a Basic string literal writes a quote as two
    // quotes, as the expected GridData line shows.
    in.dataFile = "/data/my \"best\" survey/tmp.dat";
    in.gridFile = "/data/g/tmp.grd";
    in.levelFile = "/data/g/tmp.lvl";
    in.blankingFile = "/data/g/tmp.bln";
    in.numCols = in.numRows = 30;
    in.fillColors = d.FillColors;
    in.lineColors = d.LineColors;
    in.showLine = d.ShowLine;
    in.levelCount = d.LevelCount;
    in.showIsolines = d.ShowIsolines;
    const std::vector<std::string> s = SurferScriptLines(in);
    // The checks below read fixed positions up to 43, so a script that is too short must stop the
    // test here.
    ASSERT_GE(s.size(), 60u);
    EXPECT_EQ(s.front(), "Sub Main");
    EXPECT_EQ(s.back(), "End Sub");
    EXPECT_EQ(s[13],
              "SurferApp.GridData(DataFile:=\"/data/my \"\"best\"\" survey/tmp.dat\",OutGrid:=\"/data/g/tmp.grd\","
              "ShowReport:=false,xCol:=1,yCol:=2,zCol:=3,NumCols:=30,NumRows:=30,Algorithm:=9,OutFmt:=1,"
              "DupMethod:=15,xDupTol:=0.01,yDupTol:=0.01)");
    EXPECT_EQ(s[24], "ContourMap.Levels.LoadFile(\"/data/g/tmp.lvl\")");
    // Four lines for each of the two levels. They follow LoadFile because they address the levels
    // it has loaded, and the script counts these from 1 while the vectors count from 0.
    const std::vector<std::string> levels(s.begin() + 25, s.begin() + 33);
    EXPECT_EQ(levels, (std::vector<std::string>{
                          "ContourMap.Levels.Item(1).Fill.ForeColor=RGB(255,0,0)",
                          "ContourMap.Levels.Item(1).Line.ForeColor=RGB(0,0,255)",
                          "ContourMap.Levels.Item(1).Line.Style=\"invisible\"",
                          "ContourMap.Levels.Item(1).ShowLabel=false",
                          "ContourMap.Levels.Item(2).Fill.ForeColor=RGB(0,255,0)",
                          "ContourMap.Levels.Item(2).Line.ForeColor=RGB(0,0,255)",
                          "ContourMap.Levels.Item(2).Line.Style=\"invisible\"",
                          "ContourMap.Levels.Item(2).ShowLabel=false",
                      }));
    // The map background takes the first fill colour, the one of the lowest band.
    EXPECT_EQ(s[35], "map.BackgroundFill.ForeColor=RGB(255,0,0)");
    EXPECT_EQ(s[42], "Set  Map1=Plot1.Shapes.AddBaseMap(\"/data/g/tmp.bln\",\"Defaults=1,AreasToCurves=0\")");

    // With isolines on and both lines shown, no line is made invisible.
    in.showIsolines = true;
    for (const std::string& line : SurferScriptLines(in)) EXPECT_EQ(line.find("invisible"), std::string::npos) << line;
    EXPECT_EQ(SurferRgbText(rgbColor(0, 0, 255)), "RGB(0,0,255)");
    EXPECT_EQ(SurferRgbText(rgbColor(1, 2, 3)), "RGB(1,2,3)");
}

TEST(SurferFiles, GridSizeFollowsThePointCount) {
    // PointCount is the number of points plus one.
    EXPECT_EQ(SurferGridSize(5), 30);     // 10 sqrt 5 = 22.4
    EXPECT_EQ(SurferGridSize(101), 100);  // 100.499
    EXPECT_EQ(SurferGridSize(1001), 200); // 316.4
    // A count of 1 means no points; 10 * sqrt(1) = 10 is raised to the lower bound 30, just as 316
    // above is cut to the upper bound 200.
    EXPECT_EQ(SurferGridSize(1), 30);
}

TEST(KmlFile, TwentyOneLinesWithTheBoxOfTwoCorners) {
    // A corner is a complex number with the latitude as real part and the longitude as imaginary
    // part. The first corner is the south-eastern one here, so the box must sort both coordinates
    // rather than rely on the order.
    const KmlBox box = KmlBoxOf({51.25, -0.125}, {51.5, -0.5});
    const std::vector<std::string> expected = {
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
        "<kml xmlns=\"http://www.opengis.net/kml/2.2\">",
        "  <Folder>",
        "    <name>Ground Overlays</name>",
        "    <description>Examples of ground overlays</description>",
        "    <GroundOverlay>",
        "      <name>Overlay on terrain</name>",
        "      <description>Exported from vurn software</description>",
        "      <Icon>",
        "<href>site.png</href>",
        "      </Icon>",
        "<altitudeMode>clampToGround</altitudeMode>",
        "      <LatLonBox>",
        "        <north>51.500000000</north>",
        "        <south>51.250000000</south>",
        "        <east>-0.125000000</east>",
        "        <west>-0.500000000</west>",
        "      </LatLonBox>",
        "    </GroundOverlay>",
        "  </Folder>",
        "</kml>",
    };
    EXPECT_EQ(KmlFileLines("site.png", box), expected);
    // The name goes into XML, where & and < would otherwise start an entity or a tag. Index 9 is
    // the href line.
    EXPECT_EQ(KmlFileLines("a&b <c>.png", box)[9], "<href>a&amp;b &lt;c&gt;.png</href>");
}

TEST(KmlFile, EdgesFromUtmCornersOnTheCentralMeridian) {
    // Zone 31 has its central meridian at 3 degrees east, where easting 500000 lies. Northing 0 is
    // the equator; the WGS84 meridian arc from the equator to 45 degrees is 4984944.378 m, which
    // the scale factor 0.9996 makes the northing 4982950.400 m.
    const complex equator = UTMToLatLon(31, 0.0, 500000.0);
    const complex north45 = UTMToLatLon(31, 4982950.400, 500000.0);
    const KmlBox box = KmlBoxOf(north45, equator);
    // The northing above is given to the millimetre, and 1e-8 degrees of latitude is about one
    // millimetre, so a tighter tolerance would test the rounding of the input.
    EXPECT_NEAR(box.north, 45.0, 1e-8);
    EXPECT_NEAR(box.south, 0.0, 1e-12);
    EXPECT_NEAR(box.east, 3.0, 1e-12);
    EXPECT_NEAR(box.west, 3.0, 1e-12);
    const auto lines = KmlFileLines("site.png", box);
    // Whole degrees are written without decimals, whereas 51.25 in the test above gets nine.
    EXPECT_EQ(lines[14], "        <south>0</south>");
    EXPECT_EQ(lines[15], "        <east>3</east>");
}

std::uint32_t be32(const std::vector<std::uint8_t>& b, std::size_t at) {
    // PNG stores its numbers with the highest byte first. Each shifted byte is widened to 32
    // unsigned bits beforehand, because a byte of 128 or more shifted by 24 would not fit a signed
    // int. The caller must make sure that four bytes exist from the given position.
    return (std::uint32_t(b[at]) << 24) | (std::uint32_t(b[at + 1]) << 16) | (std::uint32_t(b[at + 2]) << 8) | b[at + 3];
}

/// A minimal PNG of one 16-bit RGB pixel, composed here byte by byte.
std::vector<std::uint8_t> tinyPng16(std::uint8_t colourType = 2) {
    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    auto chunk = [&](const char* type, const std::vector<std::uint8_t>& data) {
        // The length field counts the data alone, without the type, the checksum or itself.
        for (int s = 24; s >= 0; s -= 8) png.push_back(static_cast<std::uint8_t>(data.size() >> s));
        std::vector<std::uint8_t> body(type, type + 4);
        body.insert(body.end(), data.begin(), data.end());
        png.insert(png.end(), body.begin(), body.end());
        // The checksum covers the type and the data but not the length, which is why both are
        // collected in one buffer first.
        const uLong crc = crc32(0L, body.data(), static_cast<uInt>(body.size()));
        for (int s = 24; s >= 0; s -= 8) png.push_back(static_cast<std::uint8_t>(crc >> s));
    };
    // Width 1, height 1, 16 bits per sample, then the colour type. With its 13 data bytes the
    // header chunk is 25 bytes long and ends at offset 33.
    chunk("IHDR", {0, 0, 0, 1, 0, 0, 0, 1, 16, colourType, 0, 0, 0});
    // One filter byte for the row, then three samples of two bytes each.
    std::vector<std::uint8_t> raw = {0, 0, 0, 0, 0, 0, 0};
    std::vector<std::uint8_t> packed(64);
    // compress reads this as the room available and overwrites it with the length used, which the
    // resize below then cuts to. 64 bytes are ample for 7 bytes of input.
    uLongf size = packed.size();
    compress(packed.data(), &size, raw.data(), raw.size());
    packed.resize(size);
    chunk("IDAT", packed);
    chunk("IEND", {});
    return png;
}

TEST(PngTransparency, ChunkOfBlackAfterTheHeaderWithItsCrc) {
    std::vector<std::uint8_t> png = tinyPng16();
    const std::size_t before = png.size();
    std::string error;
    ASSERT_TRUE(AddPngTransparentBlack(png, &error)) << error;
    // Four bytes of length, four of type, six of data and four of checksum.
    ASSERT_EQ(png.size(), before + 18);
    // The new chunk follows the header directly: 8 bytes of signature and 25 of the header chunk
    // make 33.
    EXPECT_EQ(be32(png, 33), 6u);
    EXPECT_EQ(std::memcmp(png.data() + 37, "tRNS", 4), 0);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(png[41 + i], 0);
    // Ten bytes from the type on: four of type and six of data. The stored checksum follows at 37
    // + 10 = 47.
    const uLong crc = crc32(0L, png.data() + 37, 10);
    EXPECT_EQ(be32(png, 47), crc);
    // The old chunk moved from 33 to 33 + 18 = 51, so its type is now at 55.
    EXPECT_EQ(std::memcmp(png.data() + 55, "IDAT", 4), 0);

    struct Bad {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<std::uint8_t> truncated = tinyPng16();
    // The header's data starts at offset 16, so 20 bytes end in the middle of it.
    truncated.resize(20);
    std::vector<std::uint8_t> runaway = tinyPng16();
    // Offset 36 is the lowest byte of the length field of the chunk after the header, so that
    // chunk now claims 127 data bytes.
    runaway[36] = 0x7F; // a chunk length past the end
    for (const Bad& b : {Bad{"colour type 6", tinyPng16(6)}, Bad{"already transparent", png}, Bad{"truncated", truncated},
                         Bad{"chunk past the end", runaway}}) {
        // The function edits the vector in place, so each case works on a copy, and a refused
        // picture must come back byte for byte the same.
        std::vector<std::uint8_t> copy = b.bytes;
        EXPECT_FALSE(AddPngTransparentBlack(copy, &error)) << b.name;
        EXPECT_EQ(copy, b.bytes) << b.name;
    }
}

TEST(SecFile, PictureFoundBesideTheDescriptionAndFourCorners) {
    TempFolder dir;
    // Two bytes are no real picture; the file only has to exist for the description to be
    // accepted.
    std::ofstream(dir.path("pic.bmp")) << "BM";
    // The stored folder does not exist here, so only the name after the last backslash is of use
    // and is looked up beside the description. The second line also has a decimal comma: 10,5 is
    // read as 10.5.
    std::ofstream(dir.path("moved.sec")) << "C:\\old\\pic.bmp\r\n0 10,5 100 -20\r\n";
    SecFile sec;
    std::string error;
    ASSERT_TRUE(ReadSecFile(dir.path("moved.sec"), sec, &error)) << error;
    EXPECT_EQ(sec.picture, dir.path("pic.bmp"));
    EXPECT_EQ(sec.corner1.re, 0.0);
    EXPECT_EQ(sec.corner1.im, 10.5);
    EXPECT_EQ(sec.corner2.re, 100.0);
    EXPECT_EQ(sec.corner2.im, -20.0);

    struct Case {
        const char* name;
        const char* text;
    };
    for (const Case& c : {Case{"three numbers", "pic.bmp\n0 0 100\n"}, Case{"five numbers", "pic.bmp\n0 0 100 1 2\n"},
                          Case{"no second line", "pic.bmp\n"}, Case{"missing picture", "nowhere.bmp\n0 0 1 1\n"},
                          Case{"empty", ""}}) {
        std::ofstream(dir.path("bad.sec"), std::ios::trunc) << c.text;
        // A preset picture name shows that a failed read leaves the caller's structure alone.
        SecFile untouched;
        untouched.picture = "kept";
        EXPECT_FALSE(ReadSecFile(dir.path("bad.sec"), untouched, &error)) << c.name;
        EXPECT_EQ(untouched.picture, "kept") << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }
}

TEST(SecFile, KilometresOnTheSecondLineGiveMetresInTheFields) {
    TempFolder dir;
    std::ofstream(dir.path("pic.png")) << "PNG";
    std::ofstream(dir.path("km.sec")) << "pic.png\n0 10 2 -1 km\n";
    SecFile sec;
    std::string error;
    ASSERT_TRUE(ReadSecFile(dir.path("km.sec"), sec, &error)) << error;
    EXPECT_TRUE(sec.kilometres);
    const BackgroundRect r = RectFromSecFile(sec, 1.0, 0.0);
    EXPECT_EQ(r.left, 0.0);
    EXPECT_EQ(r.right, 2000.0);
    // The unit applies to all four numbers: the y of 10 km becomes 10000 m. Factor 1 and offset 0
    // leave it unchanged after that.
    EXPECT_EQ(r.top, 10000.0);
    EXPECT_EQ(r.bottom, -1000.0);
    // Through a left axis labelled -(value + 5): the fields show what the axis shows.
    std::ofstream(dir.path("m.sec"), std::ios::trunc) << "pic.png\n0 10 2 -1\n";
    ASSERT_TRUE(ReadSecFile(dir.path("m.sec"), sec, &error));
    // The same structure was last filled from a file in kilometres, so reading must also clear the
    // flag.
    EXPECT_FALSE(sec.kilometres);
    const BackgroundRect m = RectFromSecFile(sec, -1.0, 5.0);
    // The offset is added before the factor: (10 + 5) * -1 = -15, and for the bottom (-1 + 5) * -1
    // = -4.
    EXPECT_EQ(m.top, -15.0);
    EXPECT_EQ(m.bottom, -4.0);
    complex c1, c2;
    CornersFromRect(m, -1.0, 5.0, c1, c2);
    // The way back divides first and then subtracts the offset: -15 / -1 - 5 = 10.
    EXPECT_EQ(c1.im, 10.0);
    EXPECT_EQ(c2.im, -1.0);
}

TEST(BackgroundRectangle, LabelFactorAndOffsetGoBothWays) {
    // Left axis label factor 2, offset 0: the field Top shows 20 for the axis minimum 10, and a
    // Top of 20 gives corner 1 the y 10.
    const BackgroundRect r = RectFromAxes(0, 100, 10, 50, 2.0, 0.0);
    EXPECT_EQ(r.top, 20.0);
    EXPECT_EQ(r.bottom, 100.0);
    complex c1, c2;
    CornersFromRect(r, 2.0, 0.0, c1, c2);
    EXPECT_EQ(c1.im, 10.0);
    EXPECT_EQ(c2.im, 50.0);
    // Left and right pass through unchanged; factor and offset belong to the left axis only.
    EXPECT_EQ(c1.re, 0.0);
    EXPECT_EQ(c2.re, 100.0);
    // With factor 1 and offset 3 the fields show the labels, and reading them back gives the axis.
    const BackgroundRect s = RectFromAxes(-1, 1, 2, 4, 1.0, 3.0);
    // The fields hold 2 + 3 = 5 and 4 + 3 = 7, and taking the offset off again must give the axis
    // values 2 and 4.
    CornersFromRect(s, 1.0, 3.0, c1, c2);
    EXPECT_EQ(c1.im, 2.0);
    EXPECT_EQ(c2.im, 4.0);
}

TEST(BackgroundPoints, PointsCloserThanTheDistanceToAnEarlierOneAreDropped) {
    auto at = [](double x, double y) {
        dVertex3d p;
        p.X = x;
        p.Y = y;
        return p;
    };
    // The second lies 0.0005 from the first; the third 0.0008 from the second (skipped) one only.
    const ar3d points = {at(0, 0), at(0.0005, 0), at(0.0013, 0), at(5, 5), at(5, 5.002)};
    // The third point is 0.0013 from the first, which is more than the distance, and still goes: a
    // dropped point keeps counting as an earlier one. The last two are 0.002 apart and both stay.
    EXPECT_EQ(DistinctPoints(points, 0.001), (std::vector<bool>{true, false, false, true, true}));
    EXPECT_TRUE(DistinctPoints({}, 0.001).empty());
    // Coordinates this large do not fit an integer type, and a comparison with NaN is false. The
    // NaN point is therefore kept, while the third is dropped as an exact repeat of the first.
    const ar3d far = {at(1e300, -1e300), at(std::nan(""), 0), at(1e300, -1e300)};
    EXPECT_EQ(DistinctPoints(far, 0.001), (std::vector<bool>{true, true, false}));
}

} // namespace
} // namespace qv
