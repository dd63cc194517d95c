#include "layout/boreholes.h"

#include "common/atomic_file.h"
#include "common/double_stream.h"
#include "layout/borehole_editing.h"
#include "tests/support/killed_save.h"
#include "tests/support/mutation.h"
#include "tests/support/temp_folder.h"
#include "tests/support/write_failure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

namespace qv {
namespace {

constexpr double U = 123456789.0;

std::vector<double> doublesOf(const std::vector<std::uint8_t>& b) {
    std::vector<double> v(b.size() / 8);
    std::memcpy(v.data(), b.data(), v.size() * 8);
    return v;
}

std::vector<std::uint8_t> bytesOf(const std::vector<double>& v) {
    std::vector<std::uint8_t> b(v.size() * 8);
    std::memcpy(b.data(), v.data(), b.size());
    return b;
}

std::vector<double> header(double flag, double n) {
    std::vector<double> v{153.0};
    v.insert(v.end(), 100, U);
    v.push_back(flag);
    v.push_back(n);
    return v;
}

void text(std::vector<double>& v, const std::string& s) {
    v.push_back(double(s.size()));
    for (unsigned char c : s) v.push_back(c);
}

// One entry composed value by value; `plan` holds items 21..26.
void entry(std::vector<double>& v, const std::string& caption, double xsec, int kind, std::vector<double> depths,
           std::array<double, 6> plan) {
    text(v, caption);
    v.insert(v.end(), {xsec, 2.0, double(kind), 0, 0, 0});
    text(v, "");
    v.insert(v.end(), {0, 0});                   // colleft, colright
    v.push_back(double(2 * depths.size()));      // curve pairs
    for (std::size_t k = 0; k < depths.size(); ++k) v.insert(v.end(), {k ? depths[k - 1] : 0.0, 0, depths[k], 0});
    v.push_back(double(depths.size()));          // colours
    for (std::size_t k = 0; k < depths.size(); ++k) v.push_back(255);
    v.push_back(double(depths.size()));          // patterns
    for (std::size_t k = 0; k < depths.size(); ++k) v.push_back(0);
    v.push_back(double(depths.size()));          // names
    for (std::size_t k = 0; k < depths.size(); ++k) text(v, "L");
    v.insert(v.end(), {0, 0, 0, 0});             // vmin, vmax, color, center
    v.push_back(double(depths.size()));          // thick
    for (std::size_t k = 0; k < depths.size(); ++k) v.push_back(depths[k] - (k ? depths[k - 1] : 0.0));
    v.push_back(double(depths.size()));
    v.insert(v.end(), depths.begin(), depths.end());
    v.push_back(0);                              // reserved
    v.insert(v.end(), 95, U);
    v.insert(v.end(), plan.begin(), plan.end());
    v.push_back(0);
}

carotagedata threeLayers() {
    carotagedata c;
    c.kind = 2;
    c.caption = "BH1";
    c.xsec = 40.0;
    c.xplan = 40.0;
    c.yplan = 12.5;
    c.anglexz = 3.0;
    c.angleyz = -4.0;
    c.widthpct = 2.0;
    c.depths = {2, 5, 9};
    c.thick = {2, 3, 4};
    c.colors = {255, 65280, 16711680};
    c.patterns = {0, 1, 9};
    c.names = {"clay", "sand", "granite"};
    return c;
}

TEST(CarotageFile, EmptyListIsTheHeaderAlone) {
    arcar none;
    const auto bytes = CarotageFileBytes(none);
    EXPECT_EQ(bytes.size(), 824u);
    EXPECT_EQ(doublesOf(bytes), header(1.0, 0.0));
    arcar back{threeLayers()};
    ASSERT_EQ(ReadCarotageBytes(bytes, back, false), CarotageLoad::loaded);
    EXPECT_TRUE(back.empty());
}

TEST(CarotageFile, ThreeLayerColumnMatchesAHandComposedFile) {
    arcar list{threeLayers()};
    list[0].caption.clear(); // gets its position as caption
    const auto d = doublesOf(CarotageFileBytes(list));
    EXPECT_EQ(list[0].caption, "40");
    std::vector<double> expect = header(1.0, 1.0);
    text(expect, "40");
    expect.insert(expect.end(), {40.0, 2.0, 2, 0, 0, 0});
    text(expect, "");
    expect.insert(expect.end(), {0, 0, 6, 0, 0, 2, 0, 2, 0, 5, 0, 5, 0, 9, 0, 3, 255, 65280, 16711680, 3, 0, 1, 9, 3});
    text(expect, "clay");
    text(expect, "sand");
    text(expect, "granite");
    expect.insert(expect.end(), {0, 0, 0, 0, 3, 2, 3, 4, 3, 2, 5, 9, 0});
    expect.insert(expect.end(), 95, U);
    expect.insert(expect.end(), {0, 40.0, 12.5, 3.0, -4.0, 3.0, 0});
    EXPECT_EQ(d, expect);
}

TEST(CarotageFile, RoundTripInBothLayouts) {
    carotagedata log;
    log.kind = 0;
    log.caption = "GR \xd0\x9f"; // UTF-8 kept
    log.sourcename = "well.las";
    log.curve = {{1, 10}, {2, 20}, {3, 15}, {4, 12}};
    log.tolog = true;
    log.norming = 1;
    log.dataindex = 2;
    log.color = 16711680;
    log.xsec = 7.5;
    log.xplan = 100;
    log.yplan = 200;
    log.angleyz = 11;
    carotagedata param;
    param.kind = 1;
    param.caption = "rho";
    param.curve = {{0, 100}, {3, 50}, {6, 20}};
    arcar list{log, threeLayers(), param};
    const auto bytes = CarotageFileBytes(list);

    arcar editor;
    ASSERT_EQ(ReadCarotageBytes(bytes, editor, true), CarotageLoad::loaded);
    ASSERT_EQ(editor.size(), 3u);
    EXPECT_EQ(editor[0].caption, log.caption);
    EXPECT_EQ(editor[0].curve, log.curve);
    EXPECT_EQ(editor[0].color, log.color);
    EXPECT_TRUE(editor[0].tolog);
    EXPECT_EQ(editor[0].xplan, 100);
    EXPECT_EQ(editor[0].yplan, 200);
    EXPECT_EQ(editor[0].angleyz, 11);
    EXPECT_EQ(editor[1].names, threeLayers().names);
    EXPECT_EQ(editor[1].colors, threeLayers().colors);
    EXPECT_EQ(editor[1].depths, threeLayers().depths);
    EXPECT_EQ(editor[1].anglexz, 3.0);
    EXPECT_EQ(editor[2].curve, param.curve);

    arcar views;
    ASSERT_EQ(ReadCarotageBytes(bytes, views, false), CarotageLoad::loaded);
    EXPECT_EQ(views[1].curve.size(), 6u);
    EXPECT_EQ(views[1].colors, (arofintM{255, 255, 65280, 65280, 16711680, 16711680}));
    EXPECT_EQ(views[1].names[5], "granite");
    EXPECT_EQ(views[2].curve, param.curve) << "a parameter column keeps its samples";
    // Back to the editing layout gives the layers again.
    ToEditingLayout(views[1]);
    EXPECT_EQ(views[1].colors, threeLayers().colors);
    EXPECT_EQ(views[1].patterns, threeLayers().patterns);
    EXPECT_EQ(views[1].names, threeLayers().names);
    EXPECT_EQ(views[1].thick, threeLayers().thick);
}

TEST(CarotageFile, OlderMarkersAndKilometreFlag) {
    std::vector<double> v = header(U, 1.0);
    entry(v, "old", 25.0, 2, {1, 4}, {U, U, U, U, U, U});
    arcar list;
    ASSERT_EQ(ReadCarotageBytes(bytesOf(v), list, true), CarotageLoad::loaded);
    EXPECT_EQ(list[0].xplan, 25.0);
    EXPECT_EQ(list[0].yplan, 0.0);
    EXPECT_EQ(list[0].anglexz, 0.0);
    EXPECT_EQ(list[0].angleyz, 0.0);

    v = header(1000.0, 1.0);
    entry(v, "km", 0.5, 2, {0.002, 0.005}, {0, 30, 60, 2, 1, U});
    ASSERT_EQ(ReadCarotageBytes(bytesOf(v), list, true), CarotageLoad::loaded);
    EXPECT_DOUBLE_EQ(list[0].xsec, 500.0);
    EXPECT_DOUBLE_EQ(list[0].depths[1], 5.0);
    EXPECT_DOUBLE_EQ(list[0].thick[1], 3.0);
    EXPECT_DOUBLE_EQ(list[0].curve[3].re, 5.0);
    EXPECT_EQ(list[0].xplan, 30.0);
    EXPECT_EQ(list[0].yplan, 60.0);
    EXPECT_EQ(list[0].anglexz, 2.0);
    EXPECT_EQ(list[0].angleyz, 1.0);
}

TEST(CarotageFile, CyrillicCaptionOfAnOlderFile) {
    std::vector<double> v = header(1.0, 1.0);
    entry(v, "\xcf\xf0", 1.0, 2, {1}, {0, 0, 0, 0, 0, 0});
    arcar list;
    ASSERT_EQ(ReadCarotageBytes(bytesOf(v), list, true), CarotageLoad::loaded);
    EXPECT_EQ(list[0].caption, "\xd0\x9f\xd1\x80"); // "Пр"
}

TEST(CarotageFile, DamagedFilesAreRefusedAndTheListKept) {
    arcar good{threeLayers()};
    const std::vector<double> whole = doublesOf(CarotageFileBytes(good));
    struct Case {
        const char* name;
        std::size_t at;
        double value;
        CarotageLoad expect;
    };
    const std::size_t e = 103; // first value of the entry
    const Case cases[] = {
        {"another file mark", 0, 154, CarotageLoad::notCarotage},
        {"count beyond the file", 102, 5, CarotageLoad::damaged},
        {"negative count", 102, -1, CarotageLoad::damaged},
        {"NaN flag", 101, NAN, CarotageLoad::damaged},
        {"unknown kind", e + 6, 7, CarotageLoad::damaged},
        {"NaN position", e + 4, NAN, CarotageLoad::damaged},
        {"NaN curve depth", e + 14, NAN, CarotageLoad::damaged},
        {"fewer colours than layers", e + 26, 2, CarotageLoad::damaged},
    };
    for (const Case& c : cases) {
        std::vector<double> v = whole;
        v[c.at] = c.value;
        arcar list{threeLayers(), threeLayers()};
        std::string message;
        EXPECT_EQ(ReadCarotageBytes(bytesOf(v), list, false, &message), c.expect) << c.name;
        EXPECT_FALSE(message.empty()) << c.name;
        EXPECT_EQ(list.size(), 2u) << c.name;
        EXPECT_EQ(list[1].colors.size(), 3u) << c.name;
    }
    const auto bytes = bytesOf(whole);
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
        const std::vector<std::uint8_t> prefix(bytes.begin(), bytes.begin() + std::ptrdiff_t(cut));
        arcar list{threeLayers()};
        list[0].caption = "kept";
        ASSERT_NE(ReadCarotageBytes(prefix, list, false), CarotageLoad::loaded) << cut;
        ASSERT_EQ(list[0].caption, "kept") << cut;
    }
}

TEST(CarotageFile, SeededDamageNeverBreaksTheReader) {
    carotagedata log;
    log.curve = {{1, 10}, {2, 20}};
    log.caption = "log";
    arcar list{threeLayers(), log};
    const auto bytes = CarotageFileBytes(list);
    test::Mutator m(20261214);
    for (int i = 0; i < 3000; ++i) {
        arcar target{log};
        std::string message;
        if (ReadCarotageBytes(m.damage(bytes, true), target, i % 2 == 0, &message) != CarotageLoad::loaded) {
            ASSERT_EQ(target.size(), 1u) << i;
            ASSERT_EQ(target[0].curve, log.curve) << i;
            ASSERT_FALSE(message.empty()) << i;
        }
    }
}

TEST(CarotageFile, WriteAndLoadThroughAFile) {
    const test::TempFolder folder;
    const std::string path = folder.file("boreholes_test.crt");
    arcar list{threeLayers()};
    ASSERT_TRUE(SaveCarotageFile(path, list));
    arcar back;
    EXPECT_EQ(LoadCarotageFile(path, back, true), CarotageLoad::loaded);
    EXPECT_EQ(back[0].depths, threeLayers().depths);
    std::string message;
    EXPECT_EQ(LoadCarotageFile(path + ".none", back, true, &message), CarotageLoad::cannotOpen);
    EXPECT_FALSE(message.empty());
}

// Regression: a save killed midway left its temporary beside the borehole file until that file
// was saved again. Opening the file removes it; a save still running keeps its own.
TEST(CarotageFile, OpeningRemovesWhatAKilledSaveLeft) {
    const test::TempFolder folder;
    const std::string path = folder.file("boreholes_killed.crt");
    arcar list{threeLayers()};
    ASSERT_TRUE(SaveCarotageFile(path, list));
    const std::string killed = test::KilledSaveTemporary(path);
    ASSERT_FALSE(killed.empty());
    const test::RunningSaveTemporary running(path);
    arcar back;
    ASSERT_EQ(LoadCarotageFile(path, back, true), CarotageLoad::loaded);
    EXPECT_EQ(back[0].depths, threeLayers().depths);
    EXPECT_EQ(::access(killed.c_str(), F_OK), -1) << killed;
    EXPECT_EQ(::access(running.path().c_str(), F_OK), 0) << running.path();
    ::unlink(killed.c_str());
    ::unlink(path.c_str());
}

// Regression: the borehole file and the pattern palette were truncated in place, so a save that
// failed or was killed midway left the old file empty. A save failing midway keeps it whole.
TEST(CarotageFile, SavesFailingMidwayKeepTheOldFiles) {
    const test::TempFolder folder;
    const std::string dir = folder.path().string();
    const std::vector<std::pair<std::string, std::function<bool(const std::string&)>>> saves{
        {"/boreholes_full.crt",
         [](const std::string& path) {
             arcar list(20, threeLayers());
             return SaveCarotageFile(path, list);
         }},
        {"/palette_full.txt",
         [](const std::string& path) {
             PatternPalette p = DefaultPatternPalette();
             p.fill({1234567, 7654321});
             return SavePatternPalette(path, p, nullptr);
         }},
    };
    for (const auto& [name, save] : saves) {
        SCOPED_TRACE(name);
        const std::string path = dir + name;
        const std::vector<std::uint8_t> old(64, 'o');
        ASSERT_TRUE(writeFileAtomically(path, old));
        bool saved = true;
        {
            test::WriteFailureAfter full(old.size() - 1);
            saved = save(path);
        }
        EXPECT_FALSE(saved);
        std::vector<std::uint8_t> now;
        ASSERT_TRUE(readWholeFile(path, now));
        EXPECT_EQ(now, old);
        EXPECT_TRUE(save(path)) << "with room the save works";
    }
}

TEST(BoreholeLayouts, ModelParameterColumnOpensAsRedClearLayers) {
    carotagedata c;
    c.kind = 3;
    c.curve = {{0, 1}, {2, 1}, {2, 3}, {6, 3}, {7, 0}};
    c.colors = {1, 1, 2, 2, 3};
    c.names = {"a", "a", "b", "b", "c"};
    ToEditingLayout(c);
    EXPECT_EQ(c.depths, (arofdoubleM{2, 6}));
    EXPECT_EQ(c.thick, (arofdoubleM{2, 4}));
    EXPECT_EQ(c.colors, (arofintM{255, 255}));
    EXPECT_EQ(c.patterns, (arofintM{1, 1}));
    EXPECT_EQ(c.names, (arofstrM{"a", "b"}));
}

TEST(PrepareLogCurves, LogarithmCentredOnTheRobustMean) {
    carotagedata c;
    c.tolog = true;
    c.norming = 2;
    c.curve = {{1, std::exp(1.0)}, {2, std::exp(3.0)}};
    carotagedata empty;
    arcar list{c, empty};
    PrepareLogCurves(list);
    EXPECT_NEAR(list[0].center, 2.0, 1e-12);
    EXPECT_NEAR(list[0].shown[0].im, -1.0, 1e-12);
    EXPECT_NEAR(list[0].shown[1].im, 1.0, 1e-12);
    EXPECT_NEAR(list[0].valueRange.re, -1.0, 1e-12);
    EXPECT_NEAR(list[0].valueRange.im, 1.0, 1e-12);
    EXPECT_EQ(list[0].curve[1].im, std::exp(3.0)) << "the data stay as they are";
    EXPECT_EQ(list[1].valueRange, complex(1e19, -1e19));
}

} // namespace
} // namespace qv
