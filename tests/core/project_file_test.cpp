// Guards the project file: the writer's item order and encodings (checked against a table laid
// out independently from the format description), lossless write -> read -> write for plain and
// compressed files, the defaults of older versions, refusal of cut and oversized files without
// touching the running state, compression chosen by extension and zlib header, atomic saving.
#include "core/project_file.h"

#include "common/atomic_file.h"
#include "common/double_stream.h"
#include "tests/core/crafted_project.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace qv {
namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------------
// A small but complete project.

struct Project {
    // These five parts are what a project file stores. A test that needs a second, untouched
    // program simply declares another Project, so no state is shared between a saved and a loaded
    // one.
    SurveyState survey;
    MeshState mesh;
    ModelState model;
    View3DState view3d;
    ProjectSettings settings;
    // The members go in by position, so their order must match that of ProjectRefs. The bundle
    // refers to this object's own members, which is why loading through q.refs() fills q. It must
    // not outlive the Project; smallProject().refs() works as an argument because the temporary
    // lives until the call ends.
    ProjectRefs refs() { return ProjectRefs{survey, mesh, model, view3d, settings}; }
};

// Most measured fields are an offset plus `base`, so that a field written in the wrong place, or
// taken from the wrong datum, changes the bytes. With base 20, chCalc is {131}, a number the
// round-trip test looks for by value. The ints m and n are electrode indices, with -1 for an
// absent electrode.
datrec makeDatum(int m, int n, double base) {
    datrec d;
    d.use = true;
    d.useIp = false;
    d.m = m;
    d.n = n;
    d.line = 0;
    // The channel lists hold one entry each because smallProject() has one channel. A test that
    // removes the channels has to clear these lists as well, as OldFileWithManyDataReopens does.
    d.chUse = {true};
    d.levelPos = 1;
    d.dipoleProduct = base + 0.25;
    d.separation = base + 0.5;
    d.pseudoDepth = base + 0.75;
    d.refPos = base + 1;
    d.linePos = base + 2;
    d.mnLength = 5;
    d.abLength = 1;
    d.abIndex = 0;
    d.mnIndex = 1;
    d.plotPos = {base + 3, base + 4};
    d.dirSpread = 0;
    d.arrayCode = 3;
    d.level = 2;
    d.g2 = 31.4;
    d.g = 62.8;
    d.obsRoa = 100 + base;
    // The observed and calculated values differ on purpose: base 10 gives an observed 11.5 here
    // and a calculated 11.6 below. That gap lets a test see which of the two was written as
    // observed.
    d.obsRes = 1.5 + base;
    d.obsIp = 7;
    d.savedRes = 1.5 + base;
    d.savedIp = 7;
    d.chObs = {100 + base};
    d.chSaved = {99 + base};
    // The weights are not 1, so the save that stores calculated values as observed can be seen to
    // set them to 1.
    d.weight = 0.5;
    d.weightIp = 0.25;
    d.chWeight = {0.5};
    d.calcRoa = 110 + base;
    d.calcRes = 1.6 + base;
    d.calcIp = 8;
    d.chCalc = {111 + base};
    // Non-zero marks in the two fields that have no place in the file. If the writer emitted one,
    // the stream would grow longer than the table; after a load savedRoa is expected to be 0, not
    // 555.
    d.savedRoa = 555;  // not stored
    d.qcValue = 666;   // not stored
    return d;
}

// Each node carries its own number, i * 4 + j * 2 + k, from 0 to 7, so a swap of the nesting
// levels shows in the bytes. For example n[1][0][1] is x 10, y 0, z 5 with number 5.
arararoffloat3dM nodes222() {
    arararoffloat3dM n(2, araroffloat3dM(2, aroffloat3dM(2)));
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            for (int k = 0; k < 2; ++k) n[i][j][k] = float3d{10.0 * i, 10.0 * j, 5.0 * k, 0.5, i * 4 + j * 2 + k};
    return n;
}

// Every call builds the same project from constants. The tests rely on this: they save one copy,
// which the writer may alter in memory, and call again for an untouched reference.
Project smallProject() {
    Project p;
    SurveyState& s = p.survey;
    // Three electrodes on the ground and a remote one.
    for (int i = 0; i < 3; ++i) {
        elec e;
        e.x = 10.0 * i;
        e.y = 0.1 + 3.3 * i; // not a multiple of 1.5: the stored y/1.5 is inexact
        e.depth = 0;
        e.z = -1.0 * i;
        e.surface = 2;
        e.role = i == 2 ? RolePotentialOnly : RoleBoth;
        e.remote = RemoteOrdinary;
        e.positionFlag = 0;
        e.linePos = 10.0 * i;
        e.lineIndex = 0;
        e.lines = {0};
        e.linePositions = {10.0 * i};
        // One pair per electrode, its index and the full weight 1.0, so the list is stored as a
        // count of 1 followed by two doubles.
        e.nodeWeights = {{double(i), 1.0}};
        e.meshIndex1 = i;
        e.meshIndex2 = -1;
        s.Electrodes.push_back(e);
    }
    // This becomes index 3 in Electrodes, the one that the second source names as its B. The value
    // checks on y stop at index 2, so its coordinates are covered only by the byte comparisons.
    elec remote;
    remote.x = NoValue;
    remote.y = NoValue;
    remote.remote = RemoteInfinite;
    remote.lineIndex = -1;
    remote.linePos = NoValue;
    s.Electrodes.push_back(remote);
    // A pole-dipole source (B absent) and a dipole-dipole one.
    source pd;
    // The indices point into the Electrodes list built above, so electrodes must keep their order
    // when one is added.
    pd.a = 0;
    pd.b = -1;
    pd.data = {makeDatum(1, 2, 0)};
    source dd;
    dd.a = 0;
    dd.b = 3;
    // The bases 10 and 20 keep these two data apart from each other and from the base 0 datum of
    // the first source. The second has no N electrode.
    dd.data = {makeDatum(1, 2, 10), makeDatum(2, -1, 20)};
    // Tests address these by position, such as Sources[1].data[1] for base 20, so a new source or
    // datum belongs at the end.
    s.Sources = {pd, dd};
    timelapsrec ch;
    ch.value = 0.02;
    ch.value2 = 0.04;
    ch.value3 = 1;
    ch.kind = ChannelIpWindow;
    // The name has 11 characters but 12 bytes, since µ takes two in UTF-8. The stored length must
    // therefore be 12, which a count of characters would miss.
    ch.name = "window 1 µs"; // non-ASCII: UTF-8 bytes in the file
    ch.excluded = false;
    ch.model = {{{1.5}}};
    s.Channels = {ch};
    unicprofdata prof;
    prof.mnPairs = {{2, 1}};
    prof.abPairs = {{1, 0}, {0, -1}};
    prof.levels = {0, 1};
    prof.not2d = 1;
    s.Profiles = {prof};
    tlines3d line;
    line.pointIndices = {0, 1, 2};
    line.distances = {0, 10, 20};
    line.nodes = {{0, 0.1}, {20, 6.7}};
    line.name = "1";
    line.index = 1;
    s.SurveyLines3D = {line};
    // The second list stays empty so that the stream also holds a bare zero count, in the numbers
    // and in the names alike.
    s.LineNumbers = {{1}, {}};
    s.LineNames = {{"Line 1"}, {}};
    s.LineGeometry = {{0, 0, 0, 0, 0, 0}};
    // Stored twice, as items 133 and 179, so all five components of this point appear at both
    // places in the expected stream.
    s.ExternalCoords = {float3d{1, 2, 3, 4, 5}};
    s.WaterParams = {};
    s.PseudoDepthLevels = {0, 1, 2};
    s.ProjectTexts[0] = "Site A";
    // Only the middle one of the three extra models is filled, so writing them in another order
    // would change the bytes.
    s.ExtraModels[1] = {{{0.3}}};
    s.PointPosition3 = 1;
    s.PointPosition4 = 2;
    s.DataNormFactor = {1.25, 0.5};

    MeshState& m = p.mesh;
    // A grid of 2 by 2 plan points, written as nested lists with a count at each level.
    m.XYGrid = {{{0, 0}, {0, 10}}, {{10, 0}, {10, 10}}};
    m.ZLevels = {0, 5};
    m.ExtendedMeshNodes = nodes222();
    m.TopoPoints = {float3d{0, 0, 1, 0, 0}};
    m.SurveyXMin = 0;
    m.SurveyXMax = 20;
    // These limits match the electrodes: y runs from 0.1 to 0.1 + 2 * 3.3 = 6.7. Unlike the
    // electrode y, they are stored unscaled.
    m.SurveyYMin = 0.1;
    m.SurveyYMax = 6.7;
    m.BoreholeSurvey = 0;

    ModelState& md = p.model;
    md.ModelNodes = nodes222();
    md.ParamModel[0] = {{{100}}};
    md.ParamModel[1] = {{{5}}};
    md.ParamCellLimits[0] = {{{{1, 1000}}}};
    md.ParamCellLimits[1] = {{{{0, 50}}}};
    md.OpacityCurves[0] = arofcomplexM(20, complex{0, 50});
    md.OpacityCurves[1] = arofcomplexM(20, complex{0, 50});
    md.PlaneDir = 1;
    md.PlaneRow = 0;
    md.CurParam = 0;

    View3DState& v = p.view3d;
    v.UserPolygon = {{0, 0}, {5, 5}, {0, 5}};
    v.CutAngleX = 15;
    v.CutAngleY = -15;
    // The two entries differ in all three members, so the stream shows whether x, y and layerGroup
    // keep their order.
    v.LayerGrouping = {point3{1, 1, 0}, point3{2, 2, 1}};
    v.ModelBounds = {0, 10, 0, 10, 0, 5};

    // Several settings below are set away from the defaults that older files load with, so a value
    // read from the file can be told from a default: 250 iterations against 100, an accuracy of
    // 1e-9 against 1e-8, a zoom of 120 against 50. Keep that difference when changing them.
    ProjectSettings& st = p.settings;
    st.SecondaryScheme = true;
    st.SolverType = 1;
    st.SolverMaxIterations = 250;
    st.SolverAccuracy = 1e-9;
    st.ExtendedMeshSize = 1;
    st.SingularityWindow = 3;
    st.UserPolygonChecked = true;
    st.SurveyContourChecked = true;
    st.PlanViewMode = 1;
    st.LayeredTermFactor = 0.3;
    st.MapPointSize = 4;
    st.PseudoSection3DZoom = 120;
    st.Model3DRotation = 33.5;
    st.DataSection1PointStyle = "style~1";
    st.DataSection2PointStyle = "style~2";
    // The members are given by position, in the order the table later writes them. The two
    // separations are texts, so "2,5" has to come through with its comma.
    st.Designer = DesignerSettings{48, 2.5, 4, 8, 48, 8, 4, 2, "2,5", "10"};
    st.ActiveLevel = 2;
    st.ActiveLineIndex = 0;
    st.ActiveChannelIndex = 0;
    st.ObservedPresent = true;
    // Filled by position, so a member inserted into bckg shifts every value after it. The corners
    // {0, 0} and {20, -10} differ so that their order in the stream can be checked.
    st.Backgrounds = {bckg{1, 0, "section.png", true, {0, 0}, {20, -10}, {}, false, -1, false, 0}};
    st.XYBackground.filename = "plan.png";
    // The plan picture has four corners, each written as a full five-number point, where a section
    // picture has two corner pairs.
    st.XYBackground.corners = {float3d{0, 0, 0, 0, 0}, float3d{20, 0, 0, 0, 0}, float3d{20, 7, 0, 0, 0},
                               float3d{0, 7, 0, 0, 0}};
    st.XYBackground.warped = true;
    st.XYBackground.planExtra = 9;
    st.PseudoSectionBackground.filename = "pseudo.png";
    st.TwoDMode = true;
    // One filled line among 264 stored strings; the others each become a single zero length.
    st.View3D.settingsLines[5] = "-999 1 2";
    // Only the first slot is filled. The rest are still written, as empty names and empty lists,
    // because the number of slots is fixed and not stored.
    st.ModelSlots[0].name = "Model 1";
    st.ModelSlots[0].models[0] = {{{42}}};
    st.ModelSlots[0].limits[0] = {{{{1, 2}}}};
    st.ModelSlots[0].filled = {1};
    st.MeshSettingsVector[0] = 12;
    // The two boreholes are of kind 0 and kind 2 because the series style is saved only for kind
    // 0; the pair covers both sides of that rule.
    carotagedata log;
    log.sourcename = "bh1.las";
    log.kind = 0;
    log.curve = {{0, 10}, {1, 12}};
    log.caption = "BH1";
    log.seriesstyle = "log~style";
    carotagedata litho;
    litho.sourcename = "bh2.crt";
    litho.kind = 2;
    litho.curve = {{0, 0}, {3, 0}};
    litho.colors = {255, 255};
    litho.patterns = {1, 1};
    litho.names = {"clay", "clay"};
    litho.thick = {3};
    litho.depths = {3};
    litho.seriesstyle = "cleared on save";
    st.Boreholes = {log, litho};
    // The negative zone also serves as the sign that a file was taken: tests start the running
    // state with another zone and check for -33 after a load.
    st.UtmZone = -33;
    st.Model3DAxisStyles = {"l", "b", "d"};
    st.ModelSectionLeftEqualScale = 1;
    st.RmsPerParam = {3.5, 1.25};
    st.LineSearch = true;
    st.CellReduction = true;
    return p;
}

// ---------------------------------------------------------------------------------------------
// The expected stream, laid out item by item from the format description (not from the writer).

struct Table {
    // The whole file as a run of doubles. Counts, switches and the bytes of a text each take one
    // double too, so an item's position is an index here and eight times that in the file.
    std::vector<double> d;
    std::map<std::string, std::size_t> at; // index of the first double of a marked item

    void num(double x) { d.push_back(x); }
    // Call this just before the item is added: it records the index that the next num() will fill.
    // For a list that is its count, which the damage tests then overwrite.
    void mark(const std::string& name) { at[name] = d.size(); }
    // A text is its length in bytes, then one double per byte: "1" becomes 1, 49. The loop
    // variable must be unsigned, or a byte such as 0xC2 could turn into -62 instead of 194.
    void str(const std::string& s) {
        num(double(s.size()));
        for (unsigned char c : s) num(c);
    }
    void reals(const arofdoubleM& v) {
        num(double(v.size()));
        for (double x : v) num(x);
    }
    void ints(const arofintM& v) {
        num(double(v.size()));
        for (int x : v) num(x);
    }
    void bools(const arofboolM& v) {
        num(double(v.size()));
        for (bool x : v) num(x ? 1 : 0);
    }
    // A pair carries no count, as its size is fixed; only lists of pairs have one.
    void pair(const complex& c) {
        num(c.re);
        num(c.im);
    }
    void pairs(const arofcomplexM& v) {
        num(double(v.size()));
        for (const auto& c : v) pair(c);
    }
    void strs(const arofstrM& v) {
        num(double(v.size()));
        for (const auto& s : v) str(s);
    }
    // Five numbers in a fixed order and no count. The node number comes last and is stored as a
    // double like the rest.
    void point(const float3d& p) {
        num(p.x);
        num(p.y);
        num(p.z);
        num(p.w);
        num(p.node);
    }
    void points1(const aroffloat3dM& v) {
        num(double(v.size()));
        for (const auto& p : v) point(p);
    }
    // Each nesting level writes its own count. For nodes222() that makes 47 doubles: an inner list
    // takes 1 + 2 * 5 = 11, a middle one 1 + 2 * 11 = 23, and the whole 1 + 2 * 23.
    void points3(const arararoffloat3dM& v) {
        num(double(v.size()));
        for (const auto& a : v) {
            num(double(a.size()));
            for (const auto& b : a) points1(b);
        }
    }
    void reals2(const ararofdoubleM& v) {
        num(double(v.size()));
        for (const auto& a : v) reals(a);
    }
    // A model of one cell, such as {{{100}}}, becomes 1, 1, 1, 100.
    void reals3(const arararofdoubleM& v) {
        num(double(v.size()));
        for (const auto& a : v) reals2(a);
    }
    void pairs2(const ararofcomplexM& v) {
        num(double(v.size()));
        for (const auto& a : v) pairs(a);
    }
    // Like reals3, with two numbers per cell: the limits {{{{1, 1000}}}} become 1, 1, 1, 1, 1000.
    void pairs3(const arararofcomplexM& v) {
        num(double(v.size()));
        for (const auto& a : v) pairs2(a);
    }
    // Copies the doubles in the machine's own representation, so signs of zero and NaN bits are
    // kept. asDoubles() does the reverse.
    std::vector<std::uint8_t> bytes() const {
        std::vector<std::uint8_t> b(d.size() * 8);
        std::memcpy(b.data(), d.data(), b.size());
        return b;
    }
};

/// The stream of `p` as a file of version `v` writes it (items a version lacks are left out).
Table expectedStream(const Project& p, double v) {
    // The numbers in the comments below count the items of the format, not the doubles, since one
    // item may take many. Each version test guards an item that files from that version on
    // contain; the rest is common to all of them. Items have to stay in this order because nothing
    // but position identifies them.
    const SurveyState& s = p.survey;
    const ProjectSettings& st = p.settings;
    const View3DFileSettings& vf = st.View3D;
    Table t;
    // The version stands first, before anything that depends on it. VersionRange overwrites this
    // one double to try other versions.
    t.num(v); // 1
    if (v >= 1205) t.num(st.SecondaryScheme); // 2
    if (v >= 1208) {                         // 3-9
        t.num(st.SolverType);
        t.num(st.IterativeSolverKind);
        t.num(st.SolverMaxIterations);
        t.num(st.SolverAccuracy);
        // Item 7 is always zero in this stream; no setting stands behind it, but it must keep its
        // place so that items 8 and 9 line up.
        t.num(0);
        t.num(st.ExtendedMeshSize);
        t.num(st.SingularityWindow);
    }
    if (v >= 1210) { // 10-12
        t.num(st.UserPolygonChecked);
        t.pairs(p.view3d.UserPolygon);
        // Files from 1210 to 1213 hold the polygon but not this switch, so it has a version test
        // of its own inside the block.
        if (v >= 1214) t.num(st.SurveyContourChecked);
    }
    if (v >= 1211) { // 13-20
        t.num(st.PlanViewMode);
        // The same switch is written again as item 160.
        t.num(vf.EqualAxisScale3D);
        t.num(vf.CutByPlanes);
        t.num(st.LayeredTermOn);
        t.num(st.RobustInversion);
        t.num(st.LayeredTermFactor);
        t.num(st.LayeredTermTopLayersOff);
        t.num(st.LayeredTermWindow);
    }
    if (v >= 1212) { // 21-29
        t.num(st.PseudoSection3DPointSize);
        t.num(st.MapPointSize);
        t.num(st.PseudoSection3DZoom);
        t.num(st.PseudoSection3DRotation);
        t.num(st.PseudoSection3DElevation);
        t.num(st.Model3DZoom);
        t.num(st.Model3DRotation);
        t.num(st.Model3DElevation);
        t.num(st.LevelWindow);
    }
    if (v >= 1213) { // 30, 31
        t.str(st.DataSection1PointStyle);
        t.str(st.DataSection2PointStyle);
    }
    // Numbers and names alternate, group by group: the numbers of the first group, its names, then
    // the second group's. The mark falls on the count of the first name list, where the test of
    // empty entries cuts the stream.
    t.ints(s.LineNumbers[0]); // 32-35
    t.mark("lineNames0");
    t.strs(s.LineNames[0]);
    t.ints(s.LineNumbers[1]);
    t.strs(s.LineNames[1]);
    for (const auto* lines : {&s.SurveyLines3D, &s.SpareSurveyLines}) { // 36, 37
        t.num(double(lines->size()));
        for (const auto& l : *lines) {
            // The three lists of a line have separate counts. For the sample line they are 3, 3
            // and 2, so nothing ties one length to another.
            t.ints(l.pointIndices);
            t.reals(l.distances);
            t.pairs(l.nodes);
            t.str(l.name);
            t.num(l.index);
        }
    }
    t.mark("sources"); // 38
    t.num(double(s.Sources.size()));
    for (const auto& src : s.Sources) {
        t.num(src.a);
        t.num(src.b);
        t.num(double(src.data.size()));
        for (const auto& d : src.data) {
            // The 36 items d1 to d36 take at least 37 doubles, because plotPos is a pair and an
            // empty channel list still writes its count. Without d10, before 1204, the least is
            // 36. A sample datum adds one entry to each of its five channel lists, which makes 42.
            t.num(d.use); // d1
            t.num(d.useIp);
            t.num(d.m);
            t.num(d.n);
            t.num(d.line); // d5
            t.bools(d.chUse);
            t.num(d.levelPos);
            t.num(d.dipoleProduct);
            t.num(d.separation);
            if (v >= 1204) t.num(d.pseudoDepth); // d10
            t.num(d.refPos);
            t.num(d.linePos);
            t.num(d.mnLength);
            t.num(d.abLength);
            t.num(d.abIndex); // d15
            t.num(d.mnIndex);
            t.pair(d.plotPos);
            t.num(d.dirSpread);
            t.num(d.arrayCode);
            t.num(d.level); // d20
            t.num(d.g2);
            t.num(d.g);
            t.num(d.obsRoa);
            t.num(d.obsRes);
            t.num(d.obsIp); // d25
            t.num(d.savedRes);
            t.num(d.savedIp);
            t.reals(d.chObs);
            t.reals(d.chSaved);
            t.num(d.weight); // d30
            t.num(d.weightIp);
            t.reals(d.chWeight);
            t.num(d.calcRoa);
            t.num(d.calcRes);
            t.num(d.calcIp); // d35
            t.reals(d.chCalc);
        }
    }
    t.mark("electrodes"); // 39
    t.num(double(s.Electrodes.size()));
    for (const auto& e : s.Electrodes) {
        t.num(e.x);
        // From 1209 on the file holds y divided by 1.5. The second electrode, at 3.4, is stored as
        // about 2.2667, and a reader has to multiply by 1.5 to get it back. Older files hold y
        // itself.
        t.num(v >= 1209 ? e.y / 1.5 : e.y);
        t.num(e.depth);
        t.num(e.z);
        t.num(e.surface);
        // The role is stored only from 1215 on, so an electrode of an older file is one double
        // shorter.
        if (v >= 1215) t.num(e.role);
        t.num(e.remote);
        t.num(e.positionFlag);
        t.num(e.linePos);
        t.num(e.lineIndex);
        t.ints(e.lines);
        t.reals(e.linePositions);
        t.pairs(e.nodeWeights);
        t.num(e.meshIndex1);
        t.num(e.meshIndex2);
    }
    t.mark("channels"); // 40
    t.num(double(s.Channels.size()));
    for (const auto& c : s.Channels) {
        t.num(c.value);
        t.num(c.value2);
        t.num(c.value3);
        t.num(c.kind);
        t.str(c.name);
        t.num(c.excluded);
        t.reals3(c.model);
    }
    t.num(double(s.Profiles.size())); // 41
    for (const auto& pr : s.Profiles) {
        // The potential pairs come before the current pairs, each list with its own count.
        for (const auto* pts : {&pr.mnPairs, &pr.abPairs}) {
            t.num(double(pts->size()));
            for (const auto& ip : *pts) {
                t.num(ip.first);
                t.num(ip.second);
            }
        }
        t.ints(pr.levels);
        t.num(pr.not2d);
    }
    if (v >= 1203) t.reals2(s.LineGeometry); // 42
    // Both minimums come first and then both maximums, not x followed by y.
    t.num(p.mesh.SurveyXMin);                // 43-46
    t.num(p.mesh.SurveyYMin);
    t.num(p.mesh.SurveyXMax);
    t.num(p.mesh.SurveyYMax);
    // One value fills two items in a row, so both places have to be written.
    t.num(p.mesh.BoreholeSurvey); // 47, 48
    t.num(p.mesh.BoreholeSurvey);
    t.reals(p.mesh.BoreholeDepths); // 49
    t.num(st.BoreholeDepthStep);    // 50
    t.num(p.view3d.CutAngleX);      // 51, 52
    t.num(p.view3d.CutAngleY);
    t.num(st.BlankingCut); // 53
    const DesignerSettings& ds = st.Designer; // 54-63
    t.num(ds.electrodeCount);
    t.num(ds.spacing);
    t.num(ds.shiftCount);
    t.num(ds.cableShift);
    t.num(ds.spinElectrodes);
    t.num(ds.spinCableShift);
    t.num(ds.spinShifts);
    t.num(ds.spinLines);
    t.str(ds.minimalSeparation);
    t.str(ds.lineSeparation);
    t.num(s.PointPosition3); // 64
    t.num(s.PointPosition4);
    t.num(s.SignedDataAllowed);
    t.reals(s.WaterParams);
    t.num(st.InvertWater);
    t.num(st.SurveyKind);
    t.mark("activeLevel1");
    // The active level is stored here and once more as item 82; the plan map style and the shown
    // data set also come back, as items 109 and 110.
    t.num(st.ActiveLevel); // 70
    t.ints(s.PseudoDepthLevels);
    t.num(st.DataSectionMode);
    t.num(st.IsoPlotMode);
    t.num(st.NormedResistance);
    t.num(st.ShowErrorGates); // 75
    t.num(st.MaxIterationsForNext);
    t.num(st.DecFactor);
    t.num(st.PlanMapStyle);
    t.num(st.DataSetShown);
    t.num(st.DataQuantityShown); // 80
    t.num(st.ActiveLineIndex);
    t.mark("activeLevel2");
    t.num(st.ActiveLevel);
    t.num(st.ActiveChannelIndex);
    // Three models follow one another without an outer count. An empty one still writes a single
    // zero.
    for (const auto& em : s.ExtraModels) t.reals3(em); // 84-86
    t.num(st.ForwardDone);                            // 87
    t.mark("observedPresent");
    t.num(st.ObservedPresent);
    t.num(st.View3DActive);
    t.num(st.InversionMethod); // 90
    t.num(st.ReferenceModel);
    t.num(st.ResolutionFactor);
    t.num(st.LogNorm);
    t.num(st.DiagonalFilter);
    t.num(st.EngineTuneValue); // 95
    t.num(st.EngineTuneFlag);
    t.num(st.MaxIterations);
    t.num(st.ConstructFrom);
    t.num(st.StopAtMaxIterations);
    t.num(st.RobustWeighting); // 100
    // Grouped by parameter: the limits of the first, then those of the second.
    t.num(st.MinParam[0]);
    t.num(st.MaxParam[0]);
    t.num(st.MinParam[1]);
    t.num(st.MaxParam[1]);
    t.num(st.SmoothingFactor); // 105
    t.num(st.Sharpness);
    t.num(st.SmoothnessRatio);
    if (v >= 1202) t.num(st.NormKind); // 108
    t.num(st.PlanMapStyle);
    t.num(st.DataSetShown); // 110
    t.num(st.Threshold[0]);
    t.num(st.Threshold[1]);
    t.num(double(p.view3d.LayerGrouping.size())); // 113
    for (const auto& g : p.view3d.LayerGrouping) {
        t.num(g.x);
        t.num(g.y);
        t.num(g.layerGroup);
    }
    // Shared by the section pictures of item 114 and by the pseudo-section picture of item 116, so
    // both have the same layout. The plan picture between them is laid out by hand, since it has
    // four points for corners and two more values at its end.
    auto sectionBackground = [&](const bckg& b) {
        t.num(b.dir);
        t.num(b.row);
        t.str(b.filename);
        t.num(b.followtopo);
        t.pair(b.corner1);
        t.pair(b.corner2);
        t.num(b.hidden);
        t.num(b.transparentcolor);
    };
    t.num(double(st.Backgrounds.size())); // 114
    for (const auto& b : st.Backgrounds) sectionBackground(b);
    const bckg& xy = st.XYBackground; // 115
    // Starts like a section picture and parts from it at the corners.
    t.num(xy.dir);
    t.num(xy.row);
    t.str(xy.filename);
    t.num(xy.followtopo);
    for (const auto& c : xy.corners) t.point(c);
    t.num(xy.hidden);
    t.num(xy.transparentcolor);
    if (v >= 1206) {
        // The first two values belong to the plan picture just above. They were left out of files
        // before 1206, along with items 116 to 118.
        t.num(xy.warped);
        t.num(xy.planExtra);
        sectionBackground(st.PseudoSectionBackground); // 116
        t.num(st.TwoDMode);                     // 117
        t.strs(s.ProjectTexts);                        // 118
    }
    for (double b : p.view3d.ModelBounds) t.num(b); // 119-124
    t.num(vf.switch125);
    t.num(vf.switch126);
    t.pair(vf.pair127);
    t.num(p.model.PlaneDir); // 128
    t.num(p.model.PlaneRow);
    t.num(vf.PlaneAutosize); // 130
    // All the items of the first parameter come before those of the second. A parameter's limits
    // are nested like its model, with a pair in the place of each value.
    for (int k = 0; k < 2; ++k) { // 131
        t.reals3(p.model.ParamModel[k]);
        t.pairs3(p.model.ParamCellLimits[k]);
        t.pair(p.model.StartModelValues[k]);
        t.num(p.model.ParamUnitFactor[k]);
        t.pairs(p.model.OpacityCurves[k]);
        t.num(p.model.ParamIsLog[k]);
        t.num(p.model.ParamPresent[k]);
        t.pair(p.model.ParamRange[k]);
        t.num(p.model.ParamMarkerValue[k]);
    }
    // The model nodes are written in full here and again as item 149.
    t.points3(p.model.ModelNodes); // 132
    t.points1(s.ExternalCoords);   // 133
    t.num(p.model.CurParam);       // 134
    for (int x : vf.ints135) t.num(x);
    t.num(vf.bool138);
    t.num(vf.real139);
    t.num(vf.bool140);
    t.num(vf.int141);
    // These three switches appear a second time further on, the first as item 159 and the other
    // two as 163 and 164.
    for (bool b : vf.switches142) t.num(b); // 142-144
    for (const auto& a : vf.axes) {         // 145
        t.num(a.a);
        t.num(a.b);
        t.num(a.flag);
        t.num(a.value);
    }
    for (const auto& slot : st.ModelSlots) { // 146
        t.str(slot.name);
        // Within a slot each parameter's model is followed directly by its limits; the filled list
        // closes the slot.
        for (int k = 0; k < 2; ++k) {
            t.reals3(slot.models[k]);
            t.pairs3(slot.limits[k]);
        }
        t.reals(slot.filled);
    }
    for (const auto& line : vf.settingsLines) t.str(line); // 147: 264 strings, no count
    t.pairs2(p.mesh.XYGrid);                               // 148
    t.points3(p.model.ModelNodes);                         // 149
    t.num(st.MeshSetting150);
    t.num(st.MeshSettings151[0]);
    t.num(st.MeshSettings151[1]);
    t.points3(p.mesh.ExtendedMeshNodes); // 153
    t.points1(p.mesh.TopoPoints);
    t.reals(p.mesh.ZLevels);
    t.reals(st.MeshSettingsVector); // 156
    t.mark("boreholes");            // 157
    // A borehole has no length of its own in the file, so one field too many or too few shifts
    // everything after it.
    t.num(double(st.Boreholes.size()));
    for (const auto& c : st.Boreholes) {
        t.str(c.sourcename);
        t.num(c.kind);
        t.num(c.tolog);
        t.num(c.xsec);
        t.num(c.xplan);
        t.num(c.yplan);
        t.num(c.ztop);
        t.num(c.rowxz);
        t.num(c.rowyz);
        t.num(c.anglexz);
        t.num(c.angleyz);
        t.num(c.extraReals[0]);
        t.num(c.extraReals[1]);
        t.num(c.onsection);
        t.pair(c.colEdges);
        t.num(c.widthpct);
        t.pairs(c.curve);
        t.pairs(c.shown);
        t.ints(c.colors);
        t.ints(c.patterns);
        t.pair(c.valueRange);
        t.num(c.angle);
        t.str(c.caption);
        t.num(c.norming);
        t.num(c.dataindex);
        t.num(c.color);
        t.num(c.center);
        t.strs(c.names);
        t.reals(c.thick);
        t.reals(c.depths);
        t.num(c.reserved);
        // Only kind 0 stores its style. For other kinds an empty text, a single zero, holds the
        // place, whatever the memory says at this point.
        t.str(c.kind == 0 ? c.seriesstyle : std::string());
    }
    t.num(st.UtmZone);           // 158
    t.num(vf.switches142[0]);    // 159
    t.num(vf.EqualAxisScale3D);  // 160
    t.num(vf.BoreholesShown);
    t.num(vf.BackgroundShown);
    t.num(vf.switches142[1]);
    t.num(vf.switches142[2]);
    t.num(st.ModelSectionSmooth); // 165
    for (const auto& x : st.Model3DAxisStyles) t.str(x);
    for (const auto& x : st.PlanAxisStyles) t.str(x);
    for (const auto& x : st.ModelSectionAxisStyles) t.str(x);
    t.str(st.PointSeries1Style);
    t.str(st.LineSeries1Style);
    t.num(st.ModelSectionLeftEqualScale); // 175
    t.num(st.PlanEqualScale);
    t.num(st.PlanLeftEqualScale);
    t.num(st.PlanBottomEqualScale);
    // The second copy of item 133.
    t.points1(s.ExternalCoords); // 179
    // Item 180, a constant zero that keeps the two misfit values after it in place.
    t.num(0);                    // 180
    t.num(st.RmsPerParam[0]);
    t.num(st.RmsPerParam[1]);
    if (v >= 1201) { // 183-186
        t.num(st.LineSearch);
        t.num(s.DataNormFactor[0]);
        t.num(s.DataNormFactor[1]);
        // The second copy of the pseudo-depth levels, which already stand as item 71.
        t.ints(s.PseudoDepthLevels);
    }
    // The last numbered item. Tests that need the optional tagged blocks append them to the
    // returned table themselves, because those appear only under certain conditions.
    if (v >= 1207) t.num(st.CellReduction); // 187
    return t;
}

// Copies through memcpy, as a byte buffer may not be read directly as doubles. A remainder of
// fewer than eight bytes is dropped, so compare sizes where the length matters.
std::vector<double> asDoubles(const std::vector<std::uint8_t>& b) {
    std::vector<double> d(b.size() / 8);
    std::memcpy(d.data(), b.data(), d.size() * 8);
    return d;
}

struct FakeViews : ProjectViews {
    // Counts the calls the reader makes, so a test can demand that each step ran exactly once on
    // success and not at all on refusal.
    int resets = 0, meshApplied = 0, rebuilds = 0;
    ProjectLoadInfo last;
    void resetProjectViews() override { ++resets; }
    void applyMeshSettings() override { ++meshApplied; }
    void rebuildAfterLoad(const ProjectLoadInfo& info) override {
        ++rebuilds;
        last = info;
    }
};

class ProjectFileTest : public testing::Test {
protected:
    void SetUp() override {
        // The process number and the test's name make the folder unique, so tests can run side by
        // side in separate processes.
        dir = fs::temp_directory_path() /
              ("qv_project_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an interrupted run with the same process number may have left; otherwise a
        // check that counts files could see strangers.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string path(const std::string& name) const { return (dir / name).string(); }
    // Plain stream writes: the cut test writes thousands of files, and a synced write each is slow.
    void writeBytes(const std::string& p, const std::vector<std::uint8_t>& b) {
        // Truncating matters where one name is used again, as a longer file from the step before
        // would leave its tail behind.
        std::ofstream f(p, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
        ASSERT_TRUE(f.good());
    }
    fs::path dir;
};

TEST_F(ProjectFileTest, WriterBytesFollowTheItemTable) {
    // This copy is handed to the writer, which changes it in memory. The expected table therefore
    // comes from a second, untouched copy.
    Project p = smallProject();
    const std::vector<double> got = asDoubles(projectBytes(p.refs(), false));
    const Table want = expectedStream(smallProject(), 1215);
    // The sizes are compared first, and fatally, because the loop below indexes both lists with
    // one counter.
    ASSERT_EQ(got.size(), want.d.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        // Bit for bit: compare the representations, so -0 and NaN differences show too.
        ASSERT_EQ(std::memcmp(&got[i], &want.d[i], 8), 0) << "double " << i << ": " << got[i] << " vs " << want.d[i];
    }
    // Side effects in memory that the views rely on.
    EXPECT_EQ(p.settings.ModelSectionBottomEqualScale, 1);
    // A style that is stored stays in memory as it was, while the line below expects the one that
    // is not stored to be emptied by the save.
    EXPECT_EQ(p.settings.Boreholes[0].seriesstyle, "log~style");
    EXPECT_EQ(p.settings.Boreholes[1].seriesstyle, "");
    // Strings are one double per byte: the channel name's UTF-8 bytes, each below 256.
    const std::string name = "window 1 µs";
    // A channel starts after the list's count at the mark, then come value, value2, value3 and
    // kind, so its name's length is five doubles further on.
    EXPECT_EQ(got[want.at.at("channels") + 5], double(name.size()));
}

TEST_F(ProjectFileTest, WriteReadWriteIsByteIdenticalPlainAndCompressed) {
    for (bool zipped : {false, true}) {
        SCOPED_TRACE(zipped ? "compressed" : "plain");
        Project p = smallProject();
        std::string written, error;
        ASSERT_TRUE(WriteProject(path("a.w3d"), p.refs(), false, zipped, &error, &written)) << error;
        // The name asked for ends in .w3d both times. When compressing, the writer changes the
        // extension and reports the name it really used, so later steps must open `written`.
        EXPECT_EQ(written, path(zipped ? "a.ww3d" : "a.w3d"));
        std::vector<std::uint8_t> file1;
        ASSERT_TRUE(readWholeFile(written, file1));
        EXPECT_EQ(hasZlibHeader(file1), zipped);

        // Starts from the initial state, so whatever agrees with the saved project can only have
        // come through the file.
        Project q; // a fresh program
        FakeViews views;
        std::string message;
        ASSERT_EQ(LoadProjectBinary(written, q.refs(), views, &message), ProjectLoadResult::loaded) << message;
        EXPECT_EQ(views.resets, 1);
        EXPECT_EQ(views.meshApplied, 1);
        EXPECT_EQ(views.rebuilds, 1);
        // A rebuild of the mesh is asked for only with files older than 1208, and the writer
        // produces 1215.
        EXPECT_FALSE(views.last.rebuildMesh);

        ASSERT_TRUE(WriteProject(path("b.w3d"), q.refs(), false, zipped, &error, &written)) << error;
        std::vector<std::uint8_t> file2;
        ASSERT_TRUE(readWholeFile(written, file2));
        // This is the test for losslessness: whatever the reader drops or alters would change the
        // second file. The scaled y may come back a rounding step off in memory, yet dividing it
        // again must give the same stored double.
        EXPECT_EQ(file1, file2);

        // Values that matter survive: y within 1 ulp (stored as y / 1.5), UTF-8 text, structure.
        const Project ref = smallProject();
        for (std::size_t i = 0; i < 3; ++i) {
            const double y0 = ref.survey.Electrodes[i].y, y1 = q.survey.Electrodes[i].y;
            // The distance from |y0| to the next larger double is one unit in the last place,
            // which is the most that the division and multiplication by 1.5 may cost.
            EXPECT_LE(std::fabs(y1 - y0), std::nextafter(std::fabs(y0), 1e300) - std::fabs(y0));
        }
        EXPECT_EQ(q.survey.Electrodes[2].role, RolePotentialOnly);
        EXPECT_EQ(q.survey.Channels[0].name, "window 1 µs");
        EXPECT_EQ(q.survey.Sources[0].b, -1);
        // The datum built with base 20: 111 + 20 = 131.
        EXPECT_EQ(q.survey.Sources[1].data[1].chCalc, arofdoubleM{131});
        EXPECT_EQ(q.survey.Sources[1].data[1].savedRoa, 0.0); // not stored, not set
        EXPECT_EQ(q.mesh.ExtendedMeshNodes, nodes222());
        EXPECT_EQ(q.settings.Boreholes[0].seriesstyle, "log~style");
        EXPECT_EQ(q.settings.ModelSlots[0].models[0], (arararofdoubleM{{{42}}}));
        EXPECT_EQ(q.settings.Backgrounds[0].filename, "section.png");
        EXPECT_EQ(q.survey.ProjectTexts[0], "Site A");
        EXPECT_EQ(q.view3d.UserPolygon.size(), 3u);
    }
}

TEST_F(ProjectFileTest, ProjectWithCalculatedWritesCalculatedAsObserved) {
    Project p = smallProject();
    // Cleared so that the true flag found in the loaded project can only come from this kind of
    // save, which makes the calculated values the observed ones.
    p.settings.ObservedPresent = false;
    ASSERT_TRUE(WriteProject(path("c.w3d"), p.refs(), true, false));
    // Memory keeps the real observed values.
    EXPECT_EQ(p.survey.Sources[0].data[0].obsRoa, 100);
    // The flag is set in the file only; the project in memory still says that it has no observed
    // values.
    EXPECT_FALSE(p.settings.ObservedPresent);
    Project q;
    FakeViews views;
    ASSERT_EQ(LoadProjectBinary(path("c.w3d"), q.refs(), views), ProjectLoadResult::loaded);
    // The datum with base 10. Its calculated values are 120, 11.6, 8 and {121}, its observed ones
    // 110, 11.5, 7 and {110}, so each check below tells the two sets apart.
    const datrec& d = q.survey.Sources[1].data[0];
    EXPECT_EQ(d.obsRoa, 120);
    EXPECT_EQ(d.obsRes, 11.6);
    EXPECT_EQ(d.obsIp, 8);
    EXPECT_EQ(d.savedRes, 11.6);
    EXPECT_EQ(d.savedIp, 8);
    EXPECT_EQ(d.chObs, arofdoubleM{121});
    EXPECT_EQ(d.chSaved, arofdoubleM{121});
    // Weights belong to the measurements that were replaced, so the file holds 1 here instead of
    // 0.5, 0.25 and {0.5}.
    EXPECT_EQ(d.weight, 1);
    EXPECT_EQ(d.weightIp, 1);
    EXPECT_EQ(d.chWeight, arofdoubleM{1});
    // The calculated values themselves are stored as usual.
    EXPECT_EQ(d.calcRoa, 120);
    EXPECT_TRUE(q.settings.ObservedPresent);
}

TEST_F(ProjectFileTest, OlderVersionsLoadWithTheirDefaults) {
    const Project source = smallProject();
    // The versions lie on both sides of the points where items were added, for instance 1208 and
    // 1209 around the scaled y, or 1213 and 1214 around the survey contour switch.
    for (double v : {1200.0, 1201.0, 1204.0, 1208.0, 1209.0, 1213.0, 1214.0}) {
        SCOPED_TRACE(v);
        writeBytes(path("old.w3d"), expectedStream(source, v).bytes());
        // A running state whose values differ from both the file and the defaults.
        Project run;
        // A reference into `run`, so the checks after the load read the loaded values under the
        // same short name.
        ProjectSettings& r = run.settings;
        // A value left over from here, a default set by the reader and a value from the file
        // should be three different things. For MapPointSize, 7 means kept and 4 means read.
        r.SecondaryScheme = true;
        r.SolverType = 7;
        r.SolverMaxIterations = 7;
        r.SolverAccuracy = 7;
        r.ExtendedMeshSize = 7;
        r.SingularityWindow = 7;
        r.UserPolygonChecked = true;
        r.SurveyContourChecked = true;
        run.view3d.UserPolygon = {{9, 9}};
        r.PlanViewMode = 2;
        r.LayeredTermWindow = 7;
        r.MapPointSize = 7;
        r.PseudoSection3DZoom = 7;
        r.Model3DZoom = 7;
        r.DataSection1PointStyle = "kept";
        r.NormKind = 7;
        r.LineSearch = false;
        r.CellReduction = false;
        r.TwoDMode = false;
        r.PseudoSectionBackground.filename = "kept.png";
        r.XYBackground.planExtra = 7;
        run.survey.DataNormFactor = {7, 7};
        run.survey.LineGeometry = {{7}};
        // The files leave this text empty or lack the texts altogether. Finding it empty in both
        // cases shows that the reset runs for every version.
        run.survey.ProjectTexts[3] = "reset by every load";

        FakeViews views;
        ASSERT_EQ(LoadProjectBinary(path("old.w3d"), run.refs(), views), ProjectLoadResult::loaded);
        EXPECT_EQ(views.last.version, v);
        // Files before 1208 lack the extended mesh size and the other solver items, and for these
        // the reader asks the views to rebuild the mesh.
        EXPECT_EQ(views.last.rebuildMesh, v < 1208);

        // 2: Secondary scheme.
        EXPECT_EQ(r.SecondaryScheme, v >= 1205);
        // 3-9: solver settings or their defaults.
        if (v < 1208) {
            // An old file brings defaults for this group instead of keeping the running values:
            // none of the sevens set above may survive.
            EXPECT_EQ(r.SolverType, 0);
            EXPECT_EQ(r.IterativeSolverKind, 0);
            EXPECT_EQ(r.SolverMaxIterations, 100);
            EXPECT_EQ(r.SolverAccuracy, 1e-8);
            EXPECT_EQ(r.ExtendedMeshSize, 0);
            EXPECT_EQ(r.SingularityWindow, 0);
        } else {
            EXPECT_EQ(r.SolverType, 1);
            EXPECT_EQ(r.SolverMaxIterations, 250);
        }
        // 10-12: the user polygon only from 1210, "Survey contour" only from 1214; before 1208
        // "Survey contour" keeps its state, 1208 to 1213 uncheck it.
        EXPECT_EQ(r.UserPolygonChecked, v >= 1210);
        // The running polygon of one point has to go when the file has none.
        EXPECT_EQ(run.view3d.UserPolygon.empty(), v < 1210);
        EXPECT_EQ(r.SurveyContourChecked, v >= 1214 || v < 1208);
        // 13-20 and 21-29: kept when absent, except the two chart zooms, which become 50.
        EXPECT_EQ(r.PlanViewMode, v >= 1211 ? 1 : 2);
        // The sample project leaves this window at its start value, so 0 means it was read and 7
        // that it was kept.
        EXPECT_EQ(r.LayeredTermWindow, v >= 1211 ? 0 : 7);
        EXPECT_EQ(r.MapPointSize, v >= 1212 ? 4 : 7);
        EXPECT_EQ(r.PseudoSection3DZoom, v >= 1212 ? 120 : 50);
        // The result is the same for every version: newer files store the sample's 50, older ones
        // get 50 as the default. The running 7 must not remain in either case.
        EXPECT_EQ(r.Model3DZoom, 50);
        // 30, 31 from 1213.
        EXPECT_EQ(r.DataSection1PointStyle, v >= 1213 ? "style~1" : "kept");
        // d10: the pseudo-depth of every datum.
        for (const auto& src : run.survey.Sources)
            for (const auto& d : src.data) {
                // The sample depths are 0.75, 10.75 and 20.75, so a depth that was read can never
                // look like NoValue.
                if (v < 1204) EXPECT_EQ(d.pseudoDepth, NoValue);
                else EXPECT_NE(d.pseudoDepth, NoValue);
            }
        // 39: y unscaled before 1209, role 0 before 1215.
        for (std::size_t i = 0; i < 3; ++i) {
            // The tolerance allows for the rounding of the 1.5 scaling from 1209 on. Scaling a
            // file of the wrong age would be off by far more, 1.7 for the electrode at 3.4.
            EXPECT_NEAR(run.survey.Electrodes[i].y, source.survey.Electrodes[i].y, 1e-12);
            // Every version in the list is below 1215, so not even the potential-only electrode
            // keeps its role.
            EXPECT_EQ(run.survey.Electrodes[i].role, 0);
        }
        // 42: LineGeometry from 1203.
        EXPECT_EQ(run.survey.LineGeometry.empty(), v < 1203);
        // 108: NormKind from 1202, else 0.
        EXPECT_EQ(r.NormKind, v >= 1202 ? 2 : 0);
        // 115 tail, 116-118 from 1206: kept (the project texts as the view reset leaves them).
        EXPECT_EQ(r.XYBackground.planExtra, v >= 1206 ? 9 : 7);
        // Here an absent item leaves the running value, unlike the solver settings and the
        // polygon, which are reset.
        EXPECT_EQ(r.PseudoSectionBackground.filename, v >= 1206 ? "pseudo.png" : "kept.png");
        EXPECT_EQ(r.TwoDMode, v >= 1206);
        EXPECT_EQ(run.survey.ProjectTexts[0], v >= 1206 ? "Site A" : "");
        EXPECT_EQ(run.survey.ProjectTexts[3], "");
        // 183-186 from 1201, 187 from 1207: kept.
        EXPECT_EQ(r.LineSearch, v >= 1201);
        // The sample's 1.25 if the file has the item, otherwise the 7 of the running state.
        EXPECT_EQ(run.survey.DataNormFactor[0], v >= 1201 ? 1.25 : 7);
        EXPECT_EQ(r.CellReduction, v >= 1207);
    }
}

// A file older than 1204 holds 36 doubles per datum at least: many data near the end of the bytes
// must not be taken for a count larger than the data.
TEST_F(ProjectFileTest, OldFileWithManyDataReopens) {
    // The table lays out whatever the project holds, so emptying the lists below is enough to get
    // data of the smallest possible size.
    Project p = smallProject();
    datrec bare = makeDatum(1, 2, 0);
    bare.chUse.clear();
    bare.chObs.clear();
    bare.chSaved.clear();
    bare.chWeight.clear();
    bare.chCalc.clear();
    // Without channels the empty channel lists of the data agree with the survey.
    p.survey.Channels.clear();
    for (source& src : p.survey.Sources)
        for (datrec& d : src.data) d = bare;
    // At 36 doubles each these data take 720,000 doubles. A limit reckoned with 37 would ask for
    // 740,000, which is 20,000 more and beyond the short rest of the stream, so it would refuse a
    // good file.
    p.survey.Sources[1].data.assign(20000, bare);
    // 1203 is the last version without the pseudo-depth of each datum.
    writeBytes(path("many.w3d"), expectedStream(p, 1203).bytes());
    Project run;
    FakeViews views;
    std::string message;
    ASSERT_EQ(LoadProjectBinary(path("many.w3d"), run.refs(), views, &message), ProjectLoadResult::loaded) << message;
    EXPECT_EQ(run.survey.Sources[1].data.size(), 20000u);
}

TEST_F(ProjectFileTest, VersionRange) {
    const Project source = smallProject();
    // Both ends of the accepted range are included: 1200 and 2200 open, while 1199 and 2200.5 do
    // not.
    for (const auto& [v, ok] : std::vector<std::pair<double, bool>>{
             {1199, false}, {1200, true}, {2200, true}, {2200.5, false}, {-1, false}}) {
        SCOPED_TRACE(v);
        // The body matches a layout the reader knows, 1215 for the high versions and 1200 for the
        // low ones, so the version number alone decides the outcome.
        Table t = expectedStream(source, v >= 1215 ? 1215 : 1200);
        t.d[0] = v;
        writeBytes(path("v.w3d"), t.bytes());
        Project run;
        run.settings.UtmZone = 12;
        FakeViews views;
        // Filled beforehand to show that the reader empties the message, even when it declines the
        // file.
        std::string message = "stale";
        EXPECT_EQ(LoadProjectBinary(path("v.w3d"), run.refs(), views, &message),
                  ok ? ProjectLoadResult::loaded : ProjectLoadResult::notProject);
        EXPECT_EQ(message, "");
        // 12 is the running state and -33 the file's value, so this shows whether the load took
        // place.
        EXPECT_EQ(run.settings.UtmZone, ok ? -33 : 12);
        EXPECT_EQ(views.resets, ok ? 1 : 0);
    }
    // A file that does not exist has its own result, apart from files that are not projects and
    // from damaged ones.
    Project run;
    FakeViews views;
    EXPECT_EQ(LoadProjectBinary(path("missing.w3d"), run.refs(), views), ProjectLoadResult::cannotOpen);
}

/// The state's own bytes, to tell whether anything changed.
std::vector<std::uint8_t> snapshot(Project& p) { return projectBytes(p.refs(), false); }

TEST_F(ProjectFileTest, CutFilesAreRefusedAndChangeNothing) {
    const std::vector<std::uint8_t> full = expectedStream(smallProject(), 1215).bytes();
    Project run;
    run.settings.UtmZone = 12;
    run.survey.ProjectTexts[1] = "running";
    // Taken before the first load and compared after the last, so one comparison covers all the
    // cuts. It sees only what the file format stores.
    const std::vector<std::uint8_t> before = snapshot(run);
    FakeViews views;
    // Every double boundary (a superset of the item boundaries), and inside a double.
    for (std::size_t cut = 0; cut < full.size(); cut += (cut % 8 == 0 ? 3 : 5)) {
        // A new name each time: truncating a written file makes some file systems flush it.
        const std::string name = path("cut" + std::to_string(cut) + ".w3d");
        // The cuts run 0, 3, 8, 11, 16 and so on: each boundary between doubles, then three bytes
        // into the next one. The first file is empty, and the full length is never reached, so
        // every file written here is incomplete.
        writeBytes(name, std::vector<std::uint8_t>(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut)));
        std::string message;
        ASSERT_EQ(LoadProjectBinary(name, run.refs(), views, &message), ProjectLoadResult::damaged) << "cut at " << cut;
        ASSERT_EQ(message, "The project file is damaged and was not opened.");
        fs::remove(name);
    }
    EXPECT_EQ(snapshot(run), before);
    // No callback at all: a file has to be found whole before the first view is reset.
    EXPECT_EQ(views.resets + views.meshApplied + views.rebuilds, 0);
}

TEST_F(ProjectFileTest, HugeOrBadCountsAreRefused) {
    const Table t = expectedStream(smallProject(), 1215);
    Project run;
    const std::vector<std::uint8_t> before = snapshot(run);
    FakeViews views;
    for (const char* item : {"sources", "electrodes", "channels", "boreholes"}) {
        // Each value fails in its own way: far more than the data can hold, too large for a signed
        // 32-bit number, negative, fractional, and not a number.
        for (double bad : {1e15, 4e9, -1.0, 2.5, std::nan("")}) {
            SCOPED_TRACE(std::string(item) + " " + std::to_string(bad));
            Table damaged = t;
            // The mark points at the list's count, so only that double is spoiled and the rest of
            // the file remains well formed.
            damaged.d[t.at.at(item)] = bad;
            writeBytes(path("huge.w3d"), damaged.bytes());
            EXPECT_EQ(LoadProjectBinary(path("huge.w3d"), run.refs(), views), ProjectLoadResult::damaged);
        }
    }
    EXPECT_EQ(snapshot(run), before);
}

// Guards against window widths lost on saving (the fit would then take window means for centre
// values): they follow the last item as a tagged block, only when some channel has one, so files
// of window centres keep their bytes and older files, which end before it, still open.
TEST_F(ProjectFileTest, WindowWidthsFollowTheLastItemAndComeBack) {
    Project p = smallProject();
    p.survey.Channels[0].width = 0.04;
    Table want = expectedStream(smallProject(), 1215);
    // The block is written as a text and a list: the length 10, the ten letters, the count 1 and
    // the width. The table for 1215 itself does not change.
    want.str("chan_width");
    want.reals({0.04});
    EXPECT_EQ(projectBytes(p.refs(), false), want.bytes());
    ASSERT_TRUE(WriteProject(path("w.w3d"), p.refs(), false, false));
    Project q;
    FakeViews views;
    ASSERT_EQ(LoadProjectBinary(path("w.w3d"), q.refs(), views), ProjectLoadResult::loaded);
    EXPECT_EQ(q.survey.Channels[0].width, 0.04);

    // A block that does not fit the channels, or other data after the last item, is damage.
    Project run;
    const std::vector<std::uint8_t> before = snapshot(run);
    // In turn: two widths for one channel, a negative width, a width that is not a number, and a
    // tag the reader does not know.
    const std::pair<const char*, arofdoubleM> bad[] = {{"chan_width", {0.04, 0.04}},
                                                       {"chan_width", {-0.04}},
                                                       {"chan_width", {std::nan("")}},
                                                       {"chan_widths", {0.04}}};
    for (const auto& [tag, widths] : bad) {
        Table damaged = expectedStream(smallProject(), 1215);
        damaged.str(tag);
        damaged.reals(widths);
        writeBytes(path("bad.w3d"), damaged.bytes());
        EXPECT_EQ(LoadProjectBinary(path("bad.w3d"), run.refs(), views), ProjectLoadResult::damaged)
            << tag << " " << widths.size() << " " << widths[0];
    }
    EXPECT_EQ(snapshot(run), before);
}

// Guards against the inversion menu's settings lost on saving: they follow the last item as a
// tagged block, only when one differs from its start value; a file without the block opens with
// the start values (not with those of the project open before), and a block whose values cannot
// be taken costs only those settings, with a note.
TEST_F(ProjectFileTest, InversionMenuSettingsFollowTheLastItemAndComeBack) {
    InversionMenuSettings set;
    set.WholeModelInv = set.LengthStep = set.LimBasedInv = set.CCCriteria = set.JointInversion = set.ReducedIP = true;
    // A fraction, so that cutting the factor to a whole number would show.
    set.CrossPushingFactor = 2.5;
    set.IndependentUpperLayers = 4;
    set.GroupCutOffCells = true;
    Project p = smallProject();
    p.survey.Channels[0].width = 0.04;
    p.settings.InversionMenu = set;
    // When both blocks are present the channel widths come first, which the byte comparison below
    // fixes.
    Table want = expectedStream(smallProject(), 1215);
    want.str("chan_width");
    want.reals({0.04});
    want.str("inv_options");
    // The values follow a fixed order: six switches, the pushing factor, the number of layers and
    // the last switch. They have no names in the file, so a new setting must not move the old
    // ones.
    want.reals({1, 1, 1, 1, 1, 1, 2.5, 4, 1});
    EXPECT_EQ(projectBytes(p.refs(), false), want.bytes());
    for (const bool zipped : {false, true}) {
        std::string written;
        ASSERT_TRUE(WriteProject(path("inv.w3d"), p.refs(), false, zipped, nullptr, &written));
        Project q;
        FakeViews views;
        std::string message = "stale";
        ASSERT_EQ(LoadProjectBinary(written, q.refs(), views, &message), ProjectLoadResult::loaded);
        // The comparison covers the whole structure, after a plain and after a compressed save.
        EXPECT_TRUE(q.settings.InversionMenu == set) << zipped;
        EXPECT_EQ(message, "");
    }

    // Each setting on its own: the others keep their start values.
    const std::vector<std::pair<const char*, void (*)(InversionMenuSettings&)>> single = {
        {"WholeModelInv", [](InversionMenuSettings& m) { m.WholeModelInv = true; }},
        {"LengthStep", [](InversionMenuSettings& m) { m.LengthStep = true; }},
        {"LimBasedInv", [](InversionMenuSettings& m) { m.LimBasedInv = true; }},
        {"CCCriteria", [](InversionMenuSettings& m) { m.CCCriteria = true; }},
        {"JointInversion", [](InversionMenuSettings& m) { m.JointInversion = true; }},
        {"ReducedIP", [](InversionMenuSettings& m) { m.ReducedIP = true; }},
        {"CrossPushingFactor", [](InversionMenuSettings& m) { m.CrossPushingFactor = 0.0; }},
        {"CrossPushingFactor 100", [](InversionMenuSettings& m) { m.CrossPushingFactor = 100.0; }},
        {"IndependentUpperLayers", [](InversionMenuSettings& m) { m.IndependentUpperLayers = 10; }},
        {"GroupCutOffCells", [](InversionMenuSettings& m) { m.GroupCutOffCells = true; }},
    };
    for (const auto& [name, change] : single) {
        Project one = smallProject();
        // A change in a single setting has to be enough for the block to be written. The values 0,
        // 100 and 10 also lie at the ends of what the reader accepts.
        change(one.settings.InversionMenu);
        ASSERT_TRUE(WriteProject(path("one.w3d"), one.refs(), false, false));
        Project q;
        // Starts with other settings, so a block that was not written, or only partly applied,
        // would leave traces of `set`.
        q.settings.InversionMenu = set;
        FakeViews views;
        ASSERT_EQ(LoadProjectBinary(path("one.w3d"), q.refs(), views), ProjectLoadResult::loaded) << name;
        EXPECT_TRUE(q.settings.InversionMenu == one.settings.InversionMenu) << name;
    }

    // A file of before (no block) into a program whose project had other settings.
    Project running = smallProject();
    // The file has no block, so any setting of this running project that stayed on would show up
    // as a difference from the start values.
    running.settings.InversionMenu = set;
    writeBytes(path("old.w3d"), expectedStream(smallProject(), 1215).bytes());
    FakeViews views;
    std::string message;
    ASSERT_EQ(LoadProjectBinary(path("old.w3d"), running.refs(), views, &message), ProjectLoadResult::loaded);
    EXPECT_TRUE(running.settings.InversionMenu == InversionMenuSettings{});
    EXPECT_EQ(message, "");

    // Values that cannot be taken: the project opens with the start values and says so.
    const arofdoubleM badBlocks[] = {
        {1, 1, 1, 1, 1, 1, 2.5, 4},          // one short
        {1, 1, 1, 1, 1, 1, 2.5, 4, 1, 0},    // one too many
        {2, 1, 1, 1, 1, 1, 2.5, 4, 1},       // a switch that is neither on nor off
        {1, 1, 1, 1, 1, 1, std::nan(""), 4, 1},
        {1, 1, 1, 1, 1, 1, NoValue, 4, 1},
        {1, 1, 1, 1, 1, 1, 2.5, 11, 1},      // more than 10 layers
        {1, 1, 1, 1, 1, 1, 2.5, 2.5, 1},
        {1, 1, 1, 1, 1, 1, 2.5, -1, 1},
        // A cross-gradient pushing factor outside what its prompt offers (0-3, 1-100).
        {1, 1, 1, 1, 1, 1, -0.5, 4, 1},
        {1, 1, 1, 1, 1, 1, 100.5, 4, 1},
        {1, 1, 1, 1, 1, 1, 1e300, 4, 1},
    };
    for (const arofdoubleM& block : badBlocks) {
        Table damaged = expectedStream(smallProject(), 1215);
        damaged.str("inv_options");
        damaged.reals(block);
        writeBytes(path("bad.w3d"), damaged.bytes());
        Project q;
        q.settings.InversionMenu = set;
        // The file holds -33. Finding that value afterwards shows that a refused block does not
        // stop the other settings from loading.
        q.settings.UtmZone = -3;
        ASSERT_EQ(LoadProjectBinary(path("bad.w3d"), q.refs(), views, &message), ProjectLoadResult::loaded)
            << block.size() << " " << block[0] << " " << block[6] << " " << block[7];
        EXPECT_TRUE(q.settings.InversionMenu == InversionMenuSettings{});
        // The load succeeds, so the message serves as a note here and not as an error.
        EXPECT_EQ(message, ProjectInversionMenuNote);
        EXPECT_EQ(q.settings.UtmZone, smallProject().settings.UtmZone) << "the rest of the project is read";
    }

    // A block cut short, or given twice, is a damaged file like any other.
    Project kept;
    const std::vector<std::uint8_t> before = snapshot(kept);
    Table cut = expectedStream(smallProject(), 1215);
    cut.str("inv_options");
    // Promises nine values, but only one follows, so the stream ends inside the list. A block
    // whose count fits its contents is treated more mildly, as the bad values above show.
    cut.num(9);
    cut.num(1);
    Table twice = expectedStream(smallProject(), 1215);
    // Each block would be accepted alone; it is the repetition that makes the file damaged.
    for (int k = 0; k < 2; ++k) {
        twice.str("inv_options");
        twice.reals({1, 1, 1, 1, 1, 1, 2.5, 4, 1});
    }
    for (const Table* t : {&cut, &twice}) {
        writeBytes(path("cut.w3d"), t->bytes());
        EXPECT_EQ(LoadProjectBinary(path("cut.w3d"), kept.refs(), views), ProjectLoadResult::damaged);
    }
    EXPECT_EQ(snapshot(kept), before);
}

/// Views that stop the reading once a compressed project has inflated past `stopAfter` reports.
struct CountingViews : FakeViews {
    // Counts the progress reports, which tells a test how far the reader went into the compressed
    // data.
    int reports = 0;
    int stopAfter = 16;
    // Counts first and compares afterwards: reports 1 to 16 let the reading go on, and the 17th
    // returns false to stop it. This keeps a failing test from inflating the whole stream.
    bool readProgress(std::size_t, std::size_t) override { return ++reports <= stopAfter; }
};

// Guards against bytes after the end of a compressed stream: they were ignored, and since the
// inflate limit grows with the file's size they let a small stream inflate to far more.
TEST_F(ProjectFileTest, BytesAfterTheCompressedStreamAreRefused) {
    const std::vector<std::uint8_t> plain = expectedStream(smallProject(), 1215).bytes();
    std::vector<std::uint8_t> zipped = compressProject(plain);
    writeBytes(path("whole.ww3d"), zipped);
    Project run;
    FakeViews views;
    // The stream as compressed must load, so the refusals below are due to the added bytes alone.
    ASSERT_EQ(LoadProjectBinary(path("whole.ww3d"), run.refs(), views), ProjectLoadResult::loaded);
    std::vector<std::uint8_t> inflated;
    EXPECT_TRUE(inflateProject(zipped, inflated));
    // A single byte is the smallest possible excess, and 100 KB is enough to raise a limit that
    // grows with the file's size.
    for (const std::size_t extra : {std::size_t{1}, std::size_t{100} << 10}) {
        std::vector<std::uint8_t> longer = zipped;
        for (std::size_t k = 0; k < extra; ++k) longer.push_back(static_cast<std::uint8_t>(k * 7));
        writeBytes(path("longer.ww3d"), longer);
        Project other;
        const std::vector<std::uint8_t> before = snapshot(other);
        std::string message;
        EXPECT_EQ(LoadProjectBinary(path("longer.ww3d"), other.refs(), views, &message), ProjectLoadResult::damaged)
            << extra;
        // rfind() with position 0 tests whether the message starts with the standard sentence;
        // more detail may follow it.
        EXPECT_EQ(message.rfind(ProjectDamagedMessage, 0), 0u) << message;
        EXPECT_EQ(snapshot(other), before);
        // The inflate function refuses such a stream itself, so other callers get the same answer
        // as the project reader.
        EXPECT_FALSE(inflateProject(longer, inflated)) << extra;
    }
}

// Guards against a list whose count the stream backs only with empty entries: a 1 MB file whose
// first name list claims 38 million empty names took a minute and 2 GB before it was refused.
// Such a list is refused from its count, before it is read: the reader never asks for the
// inflated stream beyond the first pieces.
TEST_F(ProjectFileTest, ListOfEmptyEntriesBeyondMemoryIsRefusedFromItsCount) {
    const Table t = expectedStream(smallProject(), 1215);
    // Keeps everything before the count of the first name list, so the reader gets as far as that
    // list without complaint.
    std::vector<double> head(t.d.begin(), t.d.begin() + static_cast<std::ptrdiff_t>(t.at.at("lineNames0")));
    constexpr std::size_t names = 38'000'000;
    head.push_back(double(names));
    // An empty name is just a zero length, so each zero double passes for one entry. 38 million of
    // them make 304 MB that compress to very little.
    std::vector<std::uint8_t> crafted = test::deflateHeadAndZeros(head, names);
    // Padded to 1 MB behind the stream, which raised the inflate limit past the 304 MB of names.
    crafted.resize(std::size_t{1} << 20, 0x5A);
    writeBytes(path("names.ww3d"), crafted);
    Project run;
    const std::vector<std::uint8_t> before = snapshot(run);
    CountingViews views;
    std::string message;
    EXPECT_EQ(LoadProjectBinary(path("names.ww3d"), run.refs(), views, &message), ProjectLoadResult::damaged);
    EXPECT_EQ(message.rfind(ProjectDamagedMessage, 0), 0u) << message;
    // A reader that walked through the list would report again and again as it inflated more
    // pieces.
    EXPECT_LE(views.reports, 1) << "the reader went on into the list";
    EXPECT_EQ(snapshot(run), before);
}

TEST_F(ProjectFileTest, CompressionByExtensionConfirmedByHeader) {
    const std::vector<std::uint8_t> plain = expectedStream(smallProject(), 1215).bytes();
    const std::vector<std::uint8_t> zipped = compressProject(plain);
    ASSERT_TRUE(hasZlibHeader(zipped));
    EXPECT_FALSE(hasZlibHeader(plain));
    // The extension is matched without regard to case, and only at the very end of the name: the
    // two names below contain "ww3d" elsewhere.
    EXPECT_TRUE(isCompressedProjectName("/x/a.WW3D"));
    EXPECT_FALSE(isCompressedProjectName("/x/ww3d/a.w3d"));
    EXPECT_FALSE(isCompressedProjectName("/x/a.ww3d.w3d"));

    // Name and content are combined so that each of the two conditions, the extension and the
    // header, also fails alone.
    const struct {
        const char* name;
        const std::vector<std::uint8_t>* bytes;
        ProjectLoadResult result;
    } cases[] = {
        {"a.ww3d", &zipped, ProjectLoadResult::loaded},
        {"b.ww3d", &plain, ProjectLoadResult::loaded},       // no zlib header: read as it stands
        {"ww3d_folder.w3d", &plain, ProjectLoadResult::loaded}, // "ww3d" in the name is not the extension
        {"c.w3d", &zipped, ProjectLoadResult::notProject},   // only ".ww3d" is decompressed
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(path(c.name), *c.bytes);
        Project run;
        FakeViews views;
        EXPECT_EQ(LoadProjectBinary(path(c.name), run.refs(), views), c.result);
    }
    // A compressed stream that ends early is damaged.
    Project run;
    const std::vector<std::uint8_t> before = snapshot(run);
    FakeViews views;
    // Half of the stream keeps its zlib header, so the reader does start to inflate it and finds
    // the end too early.
    writeBytes(path("short.ww3d"), std::vector<std::uint8_t>(zipped.begin(), zipped.begin() + zipped.size() / 2));
    EXPECT_EQ(LoadProjectBinary(path("short.ww3d"), run.refs(), views), ProjectLoadResult::damaged);
    EXPECT_EQ(snapshot(run), before);
}

TEST_F(ProjectFileTest, FailedSaveKeepsThePreviousFile) {
    Project p = smallProject();
    ASSERT_TRUE(WriteProject(path("keep.w3d"), p.refs(), false, false));
    std::vector<std::uint8_t> old;
    ASSERT_TRUE(readWholeFile(path("keep.w3d"), old));
    // A save that cannot complete (its target is a folder) reports it and leaves no stray files.
    fs::create_directories(dir / "taken.w3d" / "inner");
    std::string error;
    // A folder with contents stands under the target name, so the finished file cannot take its
    // place.
    EXPECT_FALSE(WriteProject(path("taken.w3d"), p.refs(), false, false, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(fs::is_directory(dir / "taken.w3d" / "inner"));
    // Saving over an existing project replaces it whole.
    p.settings.UtmZone = 5;
    ASSERT_TRUE(WriteProject(path("keep.w3d"), p.refs(), false, false));
    std::vector<std::uint8_t> now;
    ASSERT_TRUE(readWholeFile(path("keep.w3d"), now));
    // The zone takes one double whatever its value, so going from -33 to 5 changes bytes but not
    // the length.
    EXPECT_EQ(now.size(), old.size());
    EXPECT_NE(now, old);
    std::size_t files = 0;
    // Looks at the top level only and skips folders, so "taken.w3d" does not count. The one file
    // expected is keep.w3d; a leftover from the failed or the successful save would make it two.
    for (const auto& e : fs::directory_iterator(dir)) files += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1u);
}

// An infinite value written as observed made a project that its own reader refuses: the save is
// refused instead, naming the datum, and the project saved before stays as it was.
TEST_F(ProjectFileTest, ASaveOfAnInfiniteObservedValueIsRefusedAndKeepsThePreviousFile) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        bool calculatedAsObserved;
        // A plain function pointer is enough, because the lambdas capture nothing: `inf` is a
        // compile-time constant and can be read without capture.
        void (*spoil)(datrec&);
    };
    const Case cases[] = {
        {"apparent resistivity", false, [](datrec& d) { d.obsRoa = inf; }},
        {"resistance", false, [](datrec& d) { d.obsRes = -inf; }},
        {"channel", false, [](datrec& d) { d.chObs[0] = inf; }},
        {"calculated, saved as observed", true, [](datrec& d) { d.calcRoa = inf; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Project p = smallProject();
        // A good file is written first in each round, so there is something that the refused save
        // could destroy.
        ASSERT_TRUE(WriteProject(path("keep.w3d"), p.refs(), false, false));
        std::vector<std::uint8_t> old;
        ASSERT_TRUE(readWholeFile(path("keep.w3d"), old));
        c.spoil(p.survey.Sources[1].data[1]);
        std::string error;
        EXPECT_FALSE(WriteProject(path("keep.w3d"), p.refs(), c.calculatedAsObserved, false, &error));
        // The message counts from one, so Sources[1].data[1] is reported as datum 2 of source 2.
        EXPECT_EQ(error, "cannot save " + path("keep.w3d") +
                             ": the datum 2 of source 2 has an observed value that is not a number.");
        std::vector<std::uint8_t> now;
        ASSERT_TRUE(readWholeFile(path("keep.w3d"), now));
        // The check has to come before anything is written, since the earlier file must remain
        // byte for byte.
        EXPECT_EQ(now, old);
        // Without the value, the same project saves.
        EXPECT_TRUE(WriteProject(path("keep.w3d"), smallProject().refs(), c.calculatedAsObserved, false));
    }
}

TEST(StoredText, Utf8KeptAndWindows1252Decoded) {
    // ASCII has the same bytes in both encodings, so such a text never needs a decision.
    EXPECT_EQ(decodeStoredText("plain"), "plain");
    EXPECT_EQ(decodeStoredText("\xC2\xB5s"), "\xC2\xB5s");            // valid UTF-8 stays
    EXPECT_EQ(decodeStoredText("\xB5s"), "\xC2\xB5s");                // Latin-1 range
    EXPECT_EQ(decodeStoredText("\x80 5"), "\xE2\x82\xAC 5");          // the euro sign of 1252
    // 0xC0 0x80 has the shape of a two-byte sequence but is not allowed in UTF-8, so each byte is
    // taken as Windows-1252: 0xC0 is À, written C3 80, and 0x80 is the euro sign, written E2 82
    // AC.
    EXPECT_EQ(decodeStoredText("\xC0\x80"), "\xC3\x80\xE2\x82\xAC");  // overlong form: not UTF-8
}

} // namespace
} // namespace qv
