#include "core/project_file.h"

#include "common/atomic_file.h"
#include "common/double_stream.h"
#include "core/channels.h"
#include "core/number_text.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <memory>
#include <new>

namespace qv {

namespace {

constexpr const char* WindowWidthsTag = "chan_width";
constexpr const char* InversionMenuTag = "inv_options";

/// Writes the items. `has` is always true: this program writes the current version in full.
class WriterIo {
public:
    static constexpr bool reading = false;
    explicit WriterIo(bool calculated) : calculatedAsObserved(calculated) {}

    const double version = ProjectFormatVersion;
    const bool calculatedAsObserved;
    DoubleWriter out;

    bool has(int) const { return true; }
    void real(const double& x) { out.writeDouble(x); }
    void integer(const std::int32_t& x) { out.writeInt(x); }
    void boolean(const bool& x) { out.writeBool(x); }
    /// A byte used as a boolean; its low seven bits are written.
    void flag(const std::uint8_t& x) { out.writeDouble(static_cast<double>(x & 0x7F)); }
    void text(const std::string& s) { out.writeString(s); }
    void pair(const complex& c) { out.writeComplex(c); }
    template <class T> void array(const T& v) { out.write(v); }
    void texts(const arofstrM& v) {
        out.writeInt(static_cast<std::int64_t>(v.size()));
        for (const auto& s : v) text(s);
    }
    std::size_t count(std::size_t n, std::size_t) {
        out.writeInt(static_cast<std::int64_t>(n));
        return n;
    }
};

/// Reads the items into the fresh state. `has` tells whether the file's version holds an item.
class ReaderIo {
public:
    static constexpr bool reading = true;
    ReaderIo(DoubleReader& reader, double fileVersion) : in(reader), version(fileVersion) {}

    DoubleReader& in;
    const double version;
    const bool calculatedAsObserved = false;

    bool has(int from) const { return version >= from; }
    void real(double& x) { x = in.readDouble(); }
    void integer(std::int32_t& x) { x = in.read<std::int32_t>(); }
    void boolean(bool& x) { x = in.readBool(); }
    void flag(std::uint8_t& x) {
        const double d = in.readDouble();
        if (!(d >= 0.0 && d < 256.0)) throw StreamError("file is damaged: flag out of range");
        x = static_cast<std::uint8_t>(d);
    }
    void text(std::string& s) { s = decodeStoredText(in.readString()); }
    void pair(complex& c) { c = in.readComplex(); }
    template <class T> void array(T& v) { v = in.read<T>(); }
    void texts(arofstrM& v) {
        const std::size_t n = in.readCount(1, sizeof(std::string));
        v.clear();
        for (std::size_t i = 0; i < n; ++i) v.push_back(decodeStoredText(in.readString()));
    }
    std::size_t count(std::size_t, std::size_t minDoubles) { return in.readCount(minDoubles); }
};

/// A record array: its count, then every element through `each`. The reader appends elements as
/// they are read, so a count that the data cannot back never allocates more than was read.
template <class Io, class T, class Each>
void records(Io& io, std::vector<T>& v, std::size_t minDoubles, Each&& each) {
    const std::size_t n = io.count(v.size(), minDoubles);
    if constexpr (Io::reading) {
        v.clear();
        for (std::size_t i = 0; i < n; ++i) {
            T e{};
            each(e);
            v.push_back(std::move(e));
        }
    } else {
        for (auto& e : v) each(e);
    }
}

template <class Io> void pointPairs(Io& io, points& v) {
    records(io, v, 2, [&](intpair& p) {
        io.integer(p.first);
        io.integer(p.second);
    });
}

template <class Io> void surveyLines(Io& io, std::vector<tlines3d>& v) {
    records(io, v, 5, [&](tlines3d& l) {
        io.array(l.pointIndices);
        io.array(l.distances);
        io.array(l.nodes);
        io.text(l.name);
        io.integer(l.index);
    });
}

template <class Io> void datum(Io& io, datrec& d) {
    io.boolean(d.use);
    io.boolean(d.useIp);
    io.integer(d.m);
    io.integer(d.n);
    io.integer(d.line);
    io.array(d.chUse);
    io.integer(d.levelPos);
    io.real(d.dipoleProduct);
    io.real(d.separation);
    if (io.has(1204)) io.real(d.pseudoDepth);
    else d.pseudoDepth = NoValue;
    io.real(d.refPos);
    io.real(d.linePos);
    io.real(d.mnLength);
    io.real(d.abLength);
    io.integer(d.abIndex);
    io.integer(d.mnIndex);
    io.pair(d.plotPos);
    io.real(d.dirSpread);
    io.integer(d.arrayCode);
    io.integer(d.level);
    io.real(d.g2);
    io.real(d.g);
    if constexpr (!Io::reading) {
        if (io.calculatedAsObserved) {
            // "Project with calculated": the calculated values stand in the observed places and
            // every weight is 1; memory keeps the real observed values.
            io.real(d.calcRoa);
            io.real(d.calcRes);
            io.real(d.calcIp);
            io.real(d.calcRes);
            io.real(d.calcIp);
            io.array(d.chCalc);
            io.array(d.chCalc);
            io.real(1.0);
            io.real(1.0);
            io.array(arofdoubleM(d.chWeight.size(), 1.0));
            io.real(d.calcRoa);
            io.real(d.calcRes);
            io.real(d.calcIp);
            io.array(d.chCalc);
            return;
        }
    }
    io.real(d.obsRoa);
    io.real(d.obsRes);
    io.real(d.obsIp);
    io.real(d.savedRes);
    io.real(d.savedIp);
    io.array(d.chObs);
    io.array(d.chSaved);
    io.real(d.weight);
    io.real(d.weightIp);
    io.array(d.chWeight);
    io.real(d.calcRoa);
    io.real(d.calcRes);
    io.real(d.calcIp);
    io.array(d.chCalc);
}

template <class Io> void electrode(Io& io, elec& e) {
    io.real(e.x);
    // y is stored divided by 1.5; files older than 1209 hold it unscaled.
    if constexpr (Io::reading) {
        double stored = 0.0;
        io.real(stored);
        e.y = io.version >= 1209 ? stored * 1.5 : stored;
    } else {
        io.real(e.y / 1.5);
    }
    io.real(e.depth);
    io.real(e.z);
    io.real(e.surface);
    if (io.has(1215)) io.integer(e.role);
    else e.role = 0;
    io.integer(e.remote);
    io.integer(e.positionFlag);
    io.real(e.linePos);
    io.integer(e.lineIndex);
    io.array(e.lines);
    io.array(e.linePositions);
    io.array(e.nodeWeights);
    io.integer(e.meshIndex1);
    io.integer(e.meshIndex2);
}

template <class Io> void sectionBackground(Io& io, bckg& b) {
    io.integer(b.dir);
    io.integer(b.row);
    io.text(b.filename);
    io.boolean(b.followtopo);
    io.pair(b.corner1);
    io.pair(b.corner2);
    io.boolean(b.hidden);
    io.integer(b.transparentcolor);
}

template <class Io> void planBackground(Io& io, bckg& b) {
    io.integer(b.dir);
    io.integer(b.row);
    io.text(b.filename);
    io.boolean(b.followtopo);
    for (auto& c : b.corners) {
        if constexpr (Io::reading) c = io.in.readFloat3d();
        else io.out.writeFloat3d(c);
    }
    io.boolean(b.hidden);
    io.integer(b.transparentcolor);
    if (io.has(1206)) {
        io.boolean(b.warped);
        io.integer(b.planExtra);
    }
}

template <class Io> void borehole(Io& io, carotagedata& c) {
    io.text(c.sourcename);
    io.integer(c.kind);
    io.boolean(c.tolog);
    io.real(c.xsec);
    io.real(c.xplan);
    io.real(c.yplan);
    io.real(c.ztop);
    io.integer(c.rowxz);
    io.integer(c.rowyz);
    io.real(c.anglexz);
    io.real(c.angleyz);
    io.real(c.extraReals[0]);
    io.real(c.extraReals[1]);
    io.boolean(c.onsection);
    io.pair(c.colEdges);
    io.real(c.widthpct);
    io.array(c.curve);
    io.array(c.shown);
    io.array(c.colors);
    io.array(c.patterns);
    io.pair(c.valueRange);
    io.real(c.angle);
    io.text(c.caption);
    io.integer(c.norming);
    io.integer(c.dataindex);
    io.integer(c.color);
    io.real(c.center);
    io.texts(c.names);
    io.array(c.thick);
    io.array(c.depths);
    io.real(c.reserved);
    io.text(c.seriesstyle);
}

/// Every item after the version, in file order.
template <class Io> void transferProject(Io& io, ProjectRefs s) {
    SurveyState& sv = s.survey;
    MeshState& mesh = s.mesh;
    ModelState& model = s.model;
    View3DState& v3 = s.view3d;
    ProjectSettings& st = s.settings;
    View3DFileSettings& vf = st.View3D;

    // Block 1: engine solver settings.
    if (io.has(1205)) io.boolean(st.SecondaryScheme);
    else st.SecondaryScheme = false;
    if (io.has(1208)) {
        io.integer(st.SolverType);
        io.integer(st.IterativeSolverKind);
        io.integer(st.SolverMaxIterations);
        io.real(st.SolverAccuracy);
        std::int32_t reserved = 0;
        io.integer(reserved);
        io.integer(st.ExtendedMeshSize);
        io.integer(st.SingularityWindow);
    } else {
        st.SolverType = 0;
        st.IterativeSolverKind = 0;
        st.SolverMaxIterations = 100;
        st.SolverAccuracy = 1e-8;
        st.ExtendedMeshSize = 0;
        st.SingularityWindow = 0;
    }

    // Block 2: user polygon.
    if (io.has(1210)) {
        io.boolean(st.UserPolygonChecked);
        io.array(v3.UserPolygon);
        if (io.has(1214)) io.boolean(st.SurveyContourChecked);
        else st.SurveyContourChecked = false;
    } else {
        st.UserPolygonChecked = false;
        v3.UserPolygon.clear();
        if (io.version >= 1208) st.SurveyContourChecked = false;
    }

    // Block 3: view and layered-term settings.
    if (io.has(1211)) {
        io.integer(st.PlanViewMode);
        io.boolean(vf.EqualAxisScale3D);
        io.boolean(vf.CutByPlanes);
        io.boolean(st.LayeredTermOn);
        io.boolean(st.RobustInversion);
        io.real(st.LayeredTermFactor);
        io.integer(st.LayeredTermTopLayersOff);
        io.integer(st.LayeredTermWindow);
    }

    // Block 4: chart views.
    if (io.has(1212)) {
        io.integer(st.PseudoSection3DPointSize);
        io.integer(st.MapPointSize);
        io.integer(st.PseudoSection3DZoom);
        io.real(st.PseudoSection3DRotation);
        io.real(st.PseudoSection3DElevation);
        io.integer(st.Model3DZoom);
        io.real(st.Model3DRotation);
        io.real(st.Model3DElevation);
        io.integer(st.LevelWindow);
    } else {
        st.PseudoSection3DZoom = 50;
        st.Model3DZoom = 50;
    }

    // Block 5: series styles, line lists, survey lines.
    if (io.has(1213)) {
        io.text(st.DataSection1PointStyle);
        io.text(st.DataSection2PointStyle);
    }
    if (sv.LineNumbers.size() < 2) sv.LineNumbers.resize(2);
    if (sv.LineNames.size() < 2) sv.LineNames.resize(2);
    for (int k = 0; k < 2; ++k) {
        io.array(sv.LineNumbers[static_cast<std::size_t>(k)]);
        io.texts(sv.LineNames[static_cast<std::size_t>(k)]);
    }
    surveyLines(io, sv.SurveyLines3D);
    surveyLines(io, sv.SpareSurveyLines);

    // Block 6: sources and data.
    records(io, sv.Sources, 3, [&](source& src) {
        io.integer(src.a);
        io.integer(src.b);
        // A datum is 37 doubles at least (36 before the pseudo-depth joined it in 1204).
        records(io, src.data, io.has(1204) ? 37 : 36, [&](datrec& d) { datum(io, d); });
    });

    // Block 7: electrodes.
    records(io, sv.Electrodes, 14, [&](elec& e) { electrode(io, e); });

    // Block 8: channels, lines and mesh extent.
    records(io, sv.Channels, 7, [&](timelapsrec& c) {
        io.real(c.value);
        io.real(c.value2);
        io.real(c.value3);
        io.integer(c.kind);
        io.text(c.name);
        io.boolean(c.excluded);
        io.array(c.model);
    });
    records(io, sv.Profiles, 4, [&](unicprofdata& p) {
        pointPairs(io, p.mnPairs);
        pointPairs(io, p.abPairs);
        io.array(p.levels);
        io.flag(p.not2d);
    });
    if (io.has(1203)) io.array(sv.LineGeometry);
    else sv.LineGeometry.clear();
    io.real(mesh.SurveyXMin);
    io.real(mesh.SurveyYMin);
    io.real(mesh.SurveyXMax);
    io.real(mesh.SurveyYMax);
    io.flag(mesh.BoreholeSurvey);
    io.flag(mesh.BoreholeSurvey);
    io.array(mesh.BoreholeDepths);
    io.real(st.BoreholeDepthStep);
    io.real(v3.CutAngleX);
    io.real(v3.CutAngleY);
    io.boolean(st.BlankingCut);

    // Block 9: electrode-array designer.
    DesignerSettings& ds = st.Designer;
    io.integer(ds.electrodeCount);
    io.real(ds.spacing);
    io.integer(ds.shiftCount);
    io.integer(ds.cableShift);
    io.integer(ds.spinElectrodes);
    io.integer(ds.spinCableShift);
    io.integer(ds.spinShifts);
    io.integer(ds.spinLines);
    io.text(ds.minimalSeparation);
    io.text(ds.lineSeparation);

    // Block 10: data-model settings.
    io.integer(sv.PointPosition3);
    io.integer(sv.PointPosition4);
    io.boolean(sv.SignedDataAllowed);
    io.array(sv.WaterParams);
    io.boolean(st.InvertWater);
    io.integer(st.SurveyKind);
    io.integer(st.ActiveLevel);
    io.array(sv.PseudoDepthLevels);
    io.integer(st.DataSectionMode);
    io.integer(st.IsoPlotMode);
    io.boolean(st.NormedResistance);
    io.boolean(st.ShowErrorGates);
    io.integer(st.MaxIterationsForNext);
    io.real(st.DecFactor);
    io.integer(st.PlanMapStyle);
    io.integer(st.DataSetShown);
    io.integer(st.DataQuantityShown);
    io.integer(st.ActiveLineIndex);
    io.integer(st.ActiveLevel);
    io.integer(st.ActiveChannelIndex);
    for (auto& m : sv.ExtraModels) io.array(m);

    // Block 11: inversion settings.
    io.boolean(st.ForwardDone);
    if constexpr (Io::reading) io.boolean(st.ObservedPresent);
    else io.boolean(io.calculatedAsObserved || st.ObservedPresent);
    io.boolean(st.View3DActive);
    io.integer(st.InversionMethod);
    io.integer(st.ReferenceModel);
    io.integer(st.ResolutionFactor);
    io.boolean(st.LogNorm);
    io.boolean(st.DiagonalFilter);
    io.real(st.EngineTuneValue);
    io.boolean(st.EngineTuneFlag);
    io.integer(st.MaxIterations);
    io.integer(st.ConstructFrom);
    io.boolean(st.StopAtMaxIterations);
    io.boolean(st.RobustWeighting);
    io.real(st.MinParam[0]);
    io.real(st.MaxParam[0]);
    io.real(st.MinParam[1]);
    io.real(st.MaxParam[1]);
    io.real(st.SmoothingFactor);
    io.real(st.Sharpness);
    io.real(st.SmoothnessRatio);
    if (io.has(1202)) io.integer(st.NormKind);
    else st.NormKind = 0;
    io.integer(st.PlanMapStyle);
    io.integer(st.DataSetShown);
    io.real(st.Threshold[0]);
    io.real(st.Threshold[1]);

    // Block 12: cell grouping, backgrounds, project texts.
    records(io, v3.LayerGrouping, 3, [&](point3& p) {
        io.integer(p.x);
        io.integer(p.y);
        io.integer(p.layerGroup);
    });
    records(io, st.Backgrounds, 10, [&](bckg& b) { sectionBackground(io, b); });
    planBackground(io, st.XYBackground);
    if (io.has(1206)) {
        sectionBackground(io, st.PseudoSectionBackground);
        io.boolean(st.TwoDMode);
        io.texts(sv.ProjectTexts);
    }

    // Block 13: models and 3-D view state.
    for (double& b : v3.ModelBounds) io.real(b);
    io.boolean(vf.switch125);
    io.boolean(vf.switch126);
    io.pair(vf.pair127);
    io.integer(model.PlaneDir);
    io.integer(model.PlaneRow);
    io.boolean(vf.PlaneAutosize);
    for (std::size_t p = 0; p < 2; ++p) {
        io.array(model.ParamModel[p]);
        io.array(model.ParamCellLimits[p]);
        io.pair(model.StartModelValues[p]);
        io.real(model.ParamUnitFactor[p]);
        io.array(model.OpacityCurves[p]);
        io.flag(model.ParamIsLog[p]);
        io.flag(model.ParamPresent[p]);
        io.pair(model.ParamRange[p]);
        io.real(model.ParamMarkerValue[p]);
    }
    io.array(model.ModelNodes);
    io.array(sv.ExternalCoords);
    io.integer(model.CurParam);
    for (auto& i : vf.ints135) io.integer(i);
    io.boolean(vf.bool138);
    io.real(vf.real139);
    io.boolean(vf.bool140);
    io.integer(vf.int141);
    for (auto& b : vf.switches142) io.boolean(b);
    for (auto& a : vf.axes) {
        io.real(a.a);
        io.real(a.b);
        io.boolean(a.flag);
        io.integer(a.value);
    }
    for (auto& slot : st.ModelSlots) {
        io.text(slot.name);
        for (std::size_t p = 0; p < 2; ++p) {
            io.array(slot.models[p]);
            io.array(slot.limits[p]);
        }
        io.array(slot.filled);
    }
    vf.settingsLines.resize(264);
    for (auto& line : vf.settingsLines) io.text(line);

    // Block 14: mesh.
    io.array(mesh.XYGrid);
    io.array(model.ModelNodes);
    io.boolean(st.MeshSetting150);
    io.real(st.MeshSettings151[0]);
    io.real(st.MeshSettings151[1]);
    io.array(mesh.ExtendedMeshNodes);
    io.array(mesh.TopoPoints);
    io.array(mesh.ZLevels);
    io.array(st.MeshSettingsVector);

    // Block 15: boreholes.
    records(io, st.Boreholes, 34, [&](carotagedata& c) { borehole(io, c); });

    // Block 16: display tail.
    io.integer(st.UtmZone);
    io.boolean(vf.switches142[0]);
    io.boolean(vf.EqualAxisScale3D);
    io.boolean(vf.BoreholesShown);
    io.boolean(vf.BackgroundShown);
    io.boolean(vf.switches142[1]);
    io.boolean(vf.switches142[2]);
    io.boolean(st.ModelSectionSmooth);
    for (auto& t : st.Model3DAxisStyles) io.text(t);
    for (auto& t : st.PlanAxisStyles) io.text(t);
    for (auto& t : st.ModelSectionAxisStyles) io.text(t);
    io.text(st.PointSeries1Style);
    io.text(st.LineSeries1Style);
    io.integer(st.ModelSectionLeftEqualScale);
    io.boolean(st.PlanEqualScale);
    io.integer(st.PlanLeftEqualScale);
    io.integer(st.PlanBottomEqualScale);
    io.array(sv.ExternalCoords);
    io.integer(st.SpareSetting);
    io.real(st.RmsPerParam[0]);
    io.real(st.RmsPerParam[1]);
    if (io.has(1201)) {
        io.boolean(st.LineSearch);
        io.real(sv.DataNormFactor[0]);
        io.real(sv.DataNormFactor[1]);
        io.array(sv.PseudoDepthLevels);
    }
    if (io.has(1207)) io.boolean(st.CellReduction);
}

std::string replaceExtension(const std::string& path, const std::string& ext) {
    const auto slash = path.find_last_of('/');
    const auto dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path + ext;
    return path.substr(0, dot) + ext;
}

/// Inflates a whole zlib stream; false when it is damaged, ends early or would grow past `limit`
/// bytes. The output grows in steps, so a stream that never ends within the limit takes no more.
bool inflateAll(const std::vector<std::uint8_t>& in, std::vector<std::uint8_t>& out, std::size_t limit) {
    if (in.size() > 0xFFFFFFFFu) return false;
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) return false;
    zs.next_in = const_cast<Bytef*>(in.data());
    zs.avail_in = static_cast<uInt>(in.size());
    out.clear();
    std::size_t produced = 0;
    int rc = Z_OK;
    // Z_OK means progress; an input that ends before the stream does gives Z_BUF_ERROR next.
    while (rc == Z_OK) {
        if (produced == out.size()) {
            if (produced >= limit) break;
            out.resize(std::min(limit, std::max<std::size_t>(out.size() * 2, in.size() * 8 + 4096)));
        }
        const auto room = static_cast<uInt>(std::min<std::size_t>(out.size() - produced, 1u << 30));
        zs.next_out = out.data() + produced;
        zs.avail_out = room;
        rc = inflate(&zs, Z_NO_FLUSH);
        produced += room - zs.avail_out;
    }
    // Bytes after the end of the stream are no part of a project the program wrote.
    const bool whole = rc == Z_STREAM_END && zs.avail_in == 0;
    inflateEnd(&zs);
    out.resize(produced);
    return whole;
}

/// Thrown through the reader when the views ask to stop reading a project.
struct ReadCancelled {};

/// The inflating stream of a compressed project, handed to the reader piece by piece: only what
/// the items read so far need is inflated, so a stream that inflates to far more than its counts
/// can use (a zlib bomb) is refused at the first item that does not fit, and never sits in memory
/// whole. `limit` bounds the whole stream besides.
class InflateSource : public DoubleSource {
public:
    InflateSource(const std::vector<std::uint8_t>& in, std::size_t limit, ProjectViews& views)
        : in_(in), limit_(limit), views_(views) {
        if (in.size() > 0xFFFFFFFFu || inflateInit(&zs_) != Z_OK)
            throw StreamError("file is damaged: the compressed stream cannot be read");
        zs_.next_in = const_cast<Bytef*>(in.data());
        zs_.avail_in = static_cast<uInt>(in.size());
    }
    ~InflateSource() override { inflateEnd(&zs_); }
    InflateSource(const InflateSource&) = delete;
    InflateSource& operator=(const InflateSource&) = delete;

    bool more(std::vector<std::uint8_t>& buffer) override {
        constexpr std::size_t Piece = std::size_t{1} << 16;
        const std::size_t at = buffer.size();
        while (!ended_) {
            buffer.resize(at + Piece);
            zs_.next_out = buffer.data() + at;
            zs_.avail_out = static_cast<uInt>(Piece);
            const int rc = inflate(&zs_, Z_NO_FLUSH);
            const std::size_t got = Piece - zs_.avail_out;
            buffer.resize(at + got);
            produced_ += got;
            if (produced_ > limit_) throw StreamError("file is damaged: it inflates beyond any project of its size");
            if (rc == Z_STREAM_END) {
                ended_ = true;
                // Bytes after the end of the stream are no part of a project the program wrote
                // (and would have raised the limit); a plain file with bytes after it is refused too.
                if (zs_.avail_in != 0)
                    throw StreamError("file is damaged: bytes after the end of the compressed stream");
            }
            else if (rc != Z_OK) // also an input that ends before the stream does
                throw StreamError("file is damaged: the compressed stream is broken or cut short");
            if (produced_ >= nextReport_ || ended_) {
                if (!views_.readProgress(in_.size() - zs_.avail_in, in_.size())) throw ReadCancelled{};
                nextReport_ = produced_ + ReportStep;
            }
            if (got > 0) return true;
        }
        return false;
    }
    std::size_t mostLeft() const override { return ended_ ? 0 : limit_ - produced_; }

private:
    static constexpr std::size_t ReportStep = std::size_t{4} << 20;
    const std::vector<std::uint8_t>& in_;
    const std::size_t limit_;
    ProjectViews& views_;
    z_stream zs_{};
    std::size_t produced_ = 0;
    std::size_t nextReport_ = 0;
    bool ended_ = false;
};

/// A project read to its end whose parts do not fit together; what() is the reason for the user.
class InconsistentProject : public StreamError {
public:
    using StreamError::StreamError;
};

// The cross-gradient "Pushing factor" as its prompt offers it: "0-3" with "CC criteria", "1-100"
// without. The prompt stores what it is given, but a value outside both ranges is no setting the
// program asks for.
constexpr double MinCrossPushingFactor = 0.0;
constexpr double MaxCrossPushingFactor = 100.0;

// How far a mesh may reach beyond the survey it was built for, in survey extents S (the largest
// side of the box of the electrodes the mesh must reach, from the ground to the deepest Z level),
// plus a margin. The padding reaches at most 712 of its first cells beyond the inner mesh (11
// padding lines, the first cell at most twice the edge cell, each cell at most 1.6 times the one
// before: 2 x 356), or 4 x the largest electrode separation (at most 1.8 S) when that is farther;
// the edge cell is at most the inner mesh's width, about 3 S, which gives about 2150 S in the
// worst case (below, 443 of the last Z cell, which is at most S). The builder's own meshes of a
// 2 to 21 line grid, Standard and Double, reach no more than about 155 S. 10,000 S leaves room
// for a survey that lost electrodes after its mesh was built; the margin covers a survey of a
// single point and the 400 m a mesh without data is padded to.
constexpr double MeshReachPerExtent = 1e4;
constexpr double MeshReachMargin = 1e4;
// A mesh with no electrode to measure against: no farther than the deepest padded mesh the mesh
// builder makes (Z levels down to 1e7 m, padded by at most 443 of their last cell), and far below
// where squares or float copies of the coordinates overflow.
constexpr double MeshReachWithoutSurvey = 1e10;
// The deepest Z level the mesh builder makes; deeper levels of a file do not widen the bound.
constexpr double DeepestZLevel = 1e7;

/// The region a mesh of the survey must lie in.
struct MeshRegion {
    std::array<double, 3> lo{}, hi{}; // x, y, depth

    explicit MeshRegion(const ProjectParts& p) {
        bool any = false;
        lo = {0.0, 0.0, 0.0};
        hi = {0.0, 0.0, 0.0};
        for (const elec& e : p.survey.Electrodes) {
            // An electrode at infinity is placed nowhere; every other one the mesh must reach.
            if (e.remote == RemoteInfinite) continue;
            const std::array<double, 3> v{e.x, e.y, e.depth};
            for (int a = 0; a < 3; ++a) {
                lo[a] = any ? std::min(lo[a], v[a]) : v[a];
                hi[a] = any ? std::max(hi[a], v[a]) : v[a];
            }
            any = true;
        }
        if (!any) {
            lo.fill(-MeshReachWithoutSurvey);
            hi.fill(MeshReachWithoutSurvey);
            return;
        }
        // The ground and the Z levels below it (which the user may take far deeper than the survey).
        lo[2] = std::min(lo[2], 0.0);
        hi[2] = std::max(hi[2], 0.0);
        for (double z : p.mesh.ZLevels) hi[2] = std::max(hi[2], std::min(z, DeepestZLevel));
        double extent = 0.0;
        for (int a = 0; a < 3; ++a) extent = std::max(extent, hi[a] - lo[a]);
        const double reach = MeshReachPerExtent * extent + MeshReachMargin;
        for (int a = 0; a < 3; ++a) {
            lo[a] -= reach;
            hi[a] += reach;
        }
    }
    bool holds(double v, int axis) const { return v >= lo[axis] && v <= hi[axis]; }
    std::string text() const {
        return "x " + FloatToTextGeneral(lo[0], 6) + " .. " + FloatToTextGeneral(hi[0], 6) + ", y " +
               FloatToTextGeneral(lo[1], 6) + " .. " + FloatToTextGeneral(hi[1], 6) + ", depth " +
               FloatToTextGeneral(lo[2], 6) + " .. " + FloatToTextGeneral(hi[2], 6) + " m";
    }
};

std::string nodeText(std::size_t i, std::size_t j) { return "(" + std::to_string(i + 1) + ", " + std::to_string(j + 1) + ")"; }
std::string nodeText(std::size_t i, std::size_t j, std::size_t k) {
    return "(" + std::to_string(i + 1) + ", " + std::to_string(j + 1) + ", " + std::to_string(k + 1) + ")";
}

/// Whether the step b - a of a node line goes on from the step before it (`before`, zero for the
/// first): it has a length and turns by less than a right angle. The line's nodes then come in
/// order, whichever way the line runs in the survey's frame.
bool stepGoesOn(const complex& before, const complex& a, const complex& b) {
    const double dx = b.re - a.re, dy = b.im - a.im;
    if (dx == 0.0 && dy == 0.0) return false;
    const bool first = before.re == 0.0 && before.im == 0.0;
    return first || dx * before.re + dy * before.im > 0.0;
}

/// Why a complete XY grid cannot be a mesh: a node line (along i or along j) that turns back or
/// repeats a node. Empty when none.
std::string xyLinesOrdered(const ararofcomplexM& grid) {
    const auto turned = [](std::size_t i, std::size_t j) {
        return "The XY mesh has a node line that turns back or repeats a node, at node " + nodeText(i, j) + ".";
    };
    std::vector<complex> across(grid.empty() ? 0 : grid[0].size(), complex{0.0, 0.0});
    for (std::size_t i = 0; i < grid.size(); ++i) {
        complex along{0.0, 0.0};
        for (std::size_t j = 0; j < grid[i].size(); ++j) {
            const complex& b = grid[i][j];
            if (j > 0) {
                const complex& a = grid[i][j - 1];
                if (!stepGoesOn(along, a, b)) return turned(i, j);
                along = {b.re - a.re, b.im - a.im};
            }
            if (i > 0) {
                const complex& a = grid[i - 1][j];
                if (!stepGoesOn(across[j], a, b)) return turned(i, j);
                across[j] = {b.re - a.re, b.im - a.im};
            }
        }
    }
    return {};
}

/// Why a node array [i][j][k] (x, y, depth) cannot be the mesh of the survey: a node outside
/// `region`, a node line in plan (along i or along j, at one level k) that turns back or repeats a
/// node, or a column whose depth goes up. Equal depths down a column are allowed: the air above the
/// topography is squeezed into stacked nodes. A shorter column of a ragged array ends the lines of
/// the levels it lacks. Expects finite positions; walks the columns in storage order.
std::string nodeArrayUsable(const arararoffloat3dM& nodes, const MeshRegion& region, const std::string& what) {
    const auto turned = [&](std::size_t i, std::size_t j, std::size_t k) {
        return what + " has a node line that turns back or repeats a node, at node " + nodeText(i, j, k) + ".";
    };
    const auto plan = [](const float3d& p) { return complex{p.x, p.y}; };
    std::vector<complex> along; // per level: the last step of the line along j
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const araroffloat3dM& plane = nodes[i];
        along.assign(plane.empty() ? 0 : plane[0].size(), complex{0.0, 0.0});
        for (std::size_t j = 0; j < plane.size(); ++j) {
            const aroffloat3dM& column = plane[j];
            for (std::size_t k = 0; k < column.size(); ++k) {
                const float3d& p = column[k];
                if (!region.holds(p.x, 0) || !region.holds(p.y, 1) || !region.holds(p.z, 2))
                    return what + " reaches beyond the survey: node " + nodeText(i, j, k) + " lies at (" +
                           FloatToTextGeneral(p.x, 6) + ", " + FloatToTextGeneral(p.y, 6) + ", " +
                           FloatToTextGeneral(p.z, 6) + "), outside " + region.text() + ".";
                if (k > 0 && p.z < column[k - 1].z)
                    return what + " has a node column whose depth goes up, at node " + nodeText(i, j, k) + ".";
            }
            if (j == 0) continue;
            along.resize(std::min(along.size(), column.size()));
            for (std::size_t k = 0; k < along.size(); ++k) {
                const complex a = plan(plane[j - 1][k]), b = plan(column[k]);
                if (!stepGoesOn(along[k], a, b)) return turned(i, j, k);
                along[k] = {b.re - a.re, b.im - a.im};
            }
        }
    }
    // Per column position j and level: the last step of the line along i.
    std::vector<std::vector<complex>> across;
    if (!nodes.empty())
        for (const aroffloat3dM& column : nodes[0]) across.emplace_back(column.size(), complex{0.0, 0.0});
    for (std::size_t i = 1; i < nodes.size(); ++i) {
        across.resize(std::min(across.size(), nodes[i].size()));
        for (std::size_t j = 0; j < across.size(); ++j) {
            const aroffloat3dM& from = nodes[i - 1][j];
            const aroffloat3dM& to = nodes[i][j];
            across[j].resize(std::min(across[j].size(), to.size()));
            for (std::size_t k = 0; k < across[j].size(); ++k) {
                const complex a = plan(from[k]), b = plan(to[k]);
                if (!stepGoesOn(across[j][k], a, b)) return turned(i, j, k);
                across[j][k] = {b.re - a.re, b.im - a.im};
            }
        }
    }
    return {};
}

bool finite(double v) { return std::isfinite(v); }
bool finite(const complex& c) { return std::isfinite(c.re) && std::isfinite(c.im); }
bool finite(const float3d& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }
template <class T> bool finite(const std::vector<T>& v) {
    return std::all_of(v.begin(), v.end(), [](const T& e) { return finite(e); });
}

} // namespace

namespace {

bool validUtf8(const std::string& bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        std::size_t len = 0;
        std::uint32_t cp = 0;
        if (c < 0x80) len = 1, cp = c;
        else if ((c & 0xE0) == 0xC0) len = 2, cp = c & 0x1F;
        else if ((c & 0xF0) == 0xE0) len = 3, cp = c & 0x0F;
        else if ((c & 0xF8) == 0xF0) len = 4, cp = c & 0x07;
        else return false;
        if (i + len > bytes.size()) return false;
        for (std::size_t k = 1; k < len; ++k) {
            const auto cc = static_cast<unsigned char>(bytes[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
            (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
            return false;
        i += len;
    }
    return true;
}

// Bytes of a single-byte code page to UTF-8; `high` gives the code points of 0x80..0xFF.
std::string fromCodePage(const std::string& bytes, const std::uint16_t (&high)[128]) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        const std::uint32_t cp = c >= 0x80 ? high[c - 0x80] : c;
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

} // namespace

std::string decodeStoredText(const std::string& bytes) {
    // Valid UTF-8 (which includes plain ASCII) stays as it is.
    if (validUtf8(bytes)) return bytes;
    // Windows-1252: 0x80..0x9F have their own code points, the rest equal Latin-1.
    static const auto table = [] {
        static constexpr std::uint16_t low[32] = {
            0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
            0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
            0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
        struct T { std::uint16_t v[128]; } t{};
        for (int i = 0; i < 128; ++i) t.v[i] = i < 32 ? low[i] : static_cast<std::uint16_t>(0x80 + i);
        return t;
    }();
    return fromCodePage(bytes, table.v);
}

std::string decodeStoredText1251(const std::string& bytes) {
    if (validUtf8(bytes)) return bytes;
    // Windows-1251: 0xC0..0xFF are the Cyrillic capitals and small letters in order.
    static const auto table = [] {
        static constexpr std::uint16_t low[64] = {
            0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
            0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0098, 0x2122,
            0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
            0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
            0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457};
        struct T { std::uint16_t v[128]; } t{};
        for (int i = 0; i < 128; ++i) t.v[i] = i < 64 ? low[i] : static_cast<std::uint16_t>(0x0410 + (i - 64));
        return t;
    }();
    return fromCodePage(bytes, table.v);
}

std::vector<std::uint8_t> projectBytes(ProjectRefs state, bool calculatedAsObserved) {
    ProjectSettings& st = state.settings;
    st.ModelSectionBottomEqualScale = st.ModelSectionLeftEqualScale;
    for (auto& b : st.Boreholes)
        if (b.kind != 0) b.seriesstyle.clear();
    WriterIo io(calculatedAsObserved);
    io.integer(ProjectFormatVersion);
    transferProject(io, state);
    // The IP window widths follow everything else and only when some channel has one, so that a
    // survey of window centres is written byte for byte as before.
    const std::vector<timelapsrec>& channels = state.survey.Channels;
    if (std::any_of(channels.begin(), channels.end(), [](const timelapsrec& c) { return c.width > 0.0; })) {
        arofdoubleM widths;
        for (const timelapsrec& c : channels) widths.push_back(c.width);
        io.text(WindowWidthsTag);
        io.array(widths);
    }
    // Likewise the inversion menu's settings, only when one differs from its start value.
    const InversionMenuSettings& inv = st.InversionMenu;
    if (inv != InversionMenuSettings{}) {
        io.text(InversionMenuTag);
        io.array(arofdoubleM{double(inv.WholeModelInv), double(inv.LengthStep), double(inv.LimBasedInv),
                             double(inv.CCCriteria), double(inv.JointInversion), double(inv.ReducedIP),
                             inv.CrossPushingFactor, double(inv.IndependentUpperLayers),
                             double(inv.GroupCutOffCells)});
    }
    return io.out.takeBytes();
}

namespace {

/// The block of window widths after the last item (after its tag): one width in s per channel,
/// under the rule the text data reader applies to its widths line.
void readWindowWidths(DoubleReader& in, std::vector<timelapsrec>& channels) {
    const arofdoubleM widths = in.read<arofdoubleM>();
    if (widths.size() != channels.size())
        throw InconsistentProject("Its block of IP window widths holds " + std::to_string(widths.size()) +
                                  " widths for " + std::to_string(channels.size()) + " channels.");
    for (std::size_t k = 0; k < widths.size(); ++k)
        if (!WindowWidthFitsChannel(widths[k], channels[k].value)) {
            const timelapsrec& c = channels[k];
            throw InconsistentProject("Its block of IP window widths gives channel " + std::to_string(k + 1) +
                                      (c.name.empty() ? std::string() : " (\"" + c.name + "\")") + " at " +
                                      FloatToTextGeneral(c.value, 6) + " s the width " +
                                      FloatToTextGeneral(widths[k], 6) +
                                      " s; a width must be a number from 0 to twice the channel's time.");
        }
    for (std::size_t k = 0; k < widths.size(); ++k) channels[k].width = widths[k];
}

/// The inversion menu's block after the last item (after its tag). These are settings only, so a
/// block whose values cannot be taken costs nothing of the survey: the project opens with their
/// start values and a note that says so.
void readInversionMenu(DoubleReader& in, InversionMenuSettings& inv, ProjectLoadInfo& info) {
    const arofdoubleM v = in.read<arofdoubleM>();
    auto flag = [](double x) { return x == 0.0 || x == 1.0; };
    const bool good = v.size() == 9 && flag(v[0]) && flag(v[1]) && flag(v[2]) && flag(v[3]) && flag(v[4]) &&
                      flag(v[5]) && v[6] >= MinCrossPushingFactor && v[6] <= MaxCrossPushingFactor && v[7] >= 0.0 &&
                      v[7] <= 10.0 && v[7] == std::floor(v[7]) && flag(v[8]);
    if (!good) {
        inv = InversionMenuSettings{};
        info.note = ProjectInversionMenuNote;
        return;
    }
    inv.WholeModelInv = v[0] != 0.0;
    inv.LengthStep = v[1] != 0.0;
    inv.LimBasedInv = v[2] != 0.0;
    inv.CCCriteria = v[3] != 0.0;
    inv.JointInversion = v[4] != 0.0;
    inv.ReducedIP = v[5] != 0.0;
    inv.CrossPushingFactor = v[6];
    inv.IndependentUpperLayers = static_cast<std::int32_t>(v[7]);
    inv.GroupCutOffCells = v[8] != 0.0;
}

bool isReadableVersion(double version) { return version >= ProjectOldestVersion && version <= ProjectNewestVersion; }

bool readProject(DoubleReader& in, ProjectParts& parts, ProjectLoadInfo& info) {
    const double version = in.readDouble();
    if (!isReadableVersion(version)) return false;
    // What the 3-D view's project reset clears before every read.
    parts.view3d.UserPolygon.clear();
    parts.view3d.CellMask.clear();
    parts.survey.ProjectTexts = arofstrM(100);
    // The file does not say where its models came from.
    parts.model.ParamOrigin = {ModelOrigin::Unknown, ModelOrigin::Unknown};
    for (ModelSlot& slot : parts.settings.ModelSlots) slot.origins = parts.model.ParamOrigin;
    // Files without the inversion menu's block open with its start values, not with those of the
    // project open before.
    parts.settings.InversionMenu = InversionMenuSettings{};
    info.note.clear();
    // A list of strings or of arrays takes three or four times its bytes in memory; in a project
    // such lists are short beside the bytes after them, so none may take more than those.
    in.boundListsByMemory();
    ReaderIo io(in, version);
    transferProject(io, parts.refs());
    // The optional blocks after the last item, each once.
    bool widths = false, inversion = false;
    while (!in.atEnd()) {
        const std::string tag = in.readString();
        if (tag == WindowWidthsTag && !widths) {
            readWindowWidths(in, parts.survey.Channels);
            widths = true;
        } else if (tag == InversionMenuTag && !inversion) {
            readInversionMenu(in, parts.settings.InversionMenu, info);
            inversion = true;
        } else {
            throw StreamError("file is damaged: data after the last item");
        }
    }
    if (std::string why = ProjectInconsistency(parts); !why.empty()) throw InconsistentProject(why);
    info.version = version;
    info.rebuildMesh = version < 1208;
    return true;
}

} // namespace

bool readProjectBytes(const std::vector<std::uint8_t>& bytes, ProjectParts& parts, ProjectLoadInfo& info) {
    DoubleReader in(bytes);
    return readProject(in, parts, info);
}

namespace {
/// Why the survey's observed values (the calculated ones when they are written in their places)
/// cannot stand in a project: "datum 1 of source 2 has an observed value that is not a number.";
/// empty when all are numbers.
std::string observedValueNotANumber(const SurveyState& sv, bool calculatedAsObserved) {
    for (std::size_t s = 0; s < sv.Sources.size(); ++s)
        for (std::size_t d = 0; d < sv.Sources[s].data.size(); ++d) {
            const datrec& r = sv.Sources[s].data[d];
            const bool numbers = calculatedAsObserved ? finite(r.calcRoa) && finite(r.calcRes) && finite(r.chCalc)
                                                      : finite(r.obsRoa) && finite(r.obsRes) && finite(r.savedRes) &&
                                                            finite(r.chObs) && finite(r.chSaved);
            if (!numbers)
                return "datum " + std::to_string(d + 1) + " of source " + std::to_string(s + 1) +
                       " has an observed value that is not a number.";
        }
    return {};
}
} // namespace

std::string ProjectInconsistency(const ProjectParts& p) {
    const SurveyState& sv = p.survey;
    const std::size_t electrodes = sv.Electrodes.size();
    const std::size_t channels = sv.Channels.size();
    auto electrode = [&](std::int32_t i) { return i >= -1 && (i < 0 || static_cast<std::size_t>(i) < electrodes); };
    auto where = [](std::size_t s, std::size_t d) {
        return "datum " + std::to_string(d + 1) + " of source " + std::to_string(s + 1);
    };
    for (std::size_t e = 0; e < electrodes; ++e) {
        const elec& el = sv.Electrodes[e];
        if (!finite(el.x) || !finite(el.y) || !finite(el.depth) || !finite(el.z) || !finite(el.surface))
            return "Electrode " + std::to_string(e + 1) + " has a coordinate that is not a number.";
    }
    for (std::size_t s = 0; s < sv.Sources.size(); ++s) {
        const source& src = sv.Sources[s];
        if (!electrode(src.a) || !electrode(src.b))
            return "Source " + std::to_string(s + 1) + " names an electrode beyond the " + std::to_string(electrodes) +
                   " of the survey.";
        for (std::size_t d = 0; d < src.data.size(); ++d) {
            const datrec& r = src.data[d];
            if (!electrode(r.m) || !electrode(r.n))
                return "The " + where(s, d) + " names an electrode beyond the " + std::to_string(electrodes) +
                       " of the survey.";
            if (r.chObs.size() != channels || r.chSaved.size() != channels || r.chWeight.size() != channels ||
                r.chCalc.size() != channels || r.chUse.size() != channels)
                return "The " + where(s, d) + " does not hold one value per channel (" + std::to_string(channels) +
                       " channels).";
            if (!finite(r.g) || !finite(r.g2) || !finite(r.dipoleProduct) || !finite(r.abLength) ||
                !finite(r.mnLength))
                return "The " + where(s, d) + " has a geometric factor or length that is not a number.";
        }
    }
    // Taken in, an infinite reading would go into every view, save and engine job.
    if (std::string why = observedValueNotANumber(sv, false); !why.empty()) return "The " + why;
    const MeshState& mesh = p.mesh;
    for (const arofcomplexM& row : mesh.XYGrid) {
        if (row.size() != mesh.XYGrid.front().size()) return "The XY mesh is not a complete grid of nodes.";
        if (!finite(row)) return "The XY mesh holds a node that is not a number.";
    }
    if (!finite(mesh.ZLevels) || !finite(mesh.BoreholeDepths) || !finite(mesh.TopoPoints))
        return "The Z levels or the topography hold a value that is not a number.";
    for (const auto* nodes : {&mesh.ExtendedMeshNodes, &p.model.ModelNodes})
        for (const araroffloat3dM& plane : *nodes)
            for (const aroffloat3dM& column : plane)
                if (!finite(column)) return "The mesh holds a node that is not a number.";
    if (!finite(mesh.SurveyXMin) || !finite(mesh.SurveyXMax) || !finite(mesh.SurveyYMin) || !finite(mesh.SurveyYMax))
        return "The survey extent is not a number.";

    // The mesh goes into every engine job and every view: its nodes lie around the survey and
    // every node line runs one way.
    const MeshRegion region(p);
    for (std::size_t i = 0; i < mesh.XYGrid.size(); ++i)
        for (std::size_t j = 0; j < mesh.XYGrid[i].size(); ++j) {
            const complex& n = mesh.XYGrid[i][j];
            if (!region.holds(n.re, 0) || !region.holds(n.im, 1))
                return "The XY mesh reaches beyond the survey: node " + nodeText(i, j) + " lies at (" +
                       FloatToTextGeneral(n.re, 6) + ", " + FloatToTextGeneral(n.im, 6) + "), outside " + region.text() +
                       ".";
        }
    if (std::string why = xyLinesOrdered(mesh.XYGrid); !why.empty()) return why;
    for (std::size_t k = 0; k < mesh.ZLevels.size(); ++k)
        if (!region.holds(mesh.ZLevels[k], 2))
            return "The Z levels reach beyond the survey: level " + std::to_string(k + 1) + " lies at " +
                   FloatToTextGeneral(mesh.ZLevels[k], 6) + " m, outside " + region.text() + ".";
    if (std::string why = nodeArrayUsable(mesh.ExtendedMeshNodes, region, "The padded mesh"); !why.empty()) return why;
    if (std::string why = nodeArrayUsable(p.model.ModelNodes, region, "The model mesh"); !why.empty()) return why;
    return {};
}

std::size_t ProjectInflateLimit(std::size_t compressedSize) {
    constexpr std::size_t floor = std::size_t{64} << 20;
    constexpr std::size_t ratio = 256;
    if (compressedSize > (SIZE_MAX - floor) / ratio) return SIZE_MAX;
    return floor + ratio * compressedSize;
}

bool isCompressedProjectName(const std::string& path) {
    static const std::string ext = ".ww3d";
    if (path.size() < ext.size()) return false;
    for (std::size_t i = 0; i < ext.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(path[path.size() - ext.size() + i])) != ext[i]) return false;
    return true;
}

bool hasZlibHeader(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() < 2) return false;
    const unsigned cmf = bytes[0], flg = bytes[1];
    return (cmf & 0x0F) == 8 && (cmf >> 4) <= 7 && (cmf * 256 + flg) % 31 == 0;
}

bool looksLikeProjectFile(const std::string& path) {
    if (!fileReadRefusal(path, MaxProjectFileBytes).empty()) return false;
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> head(sizeof(double));
    if (!in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()))) return false;
    if (isCompressedProjectName(path) && hasZlibHeader(head)) return true;
    DoubleReader version(head);
    return isReadableVersion(version.readDouble());
}

bool inflateProject(const std::vector<std::uint8_t>& compressed, std::vector<std::uint8_t>& bytes) {
    return inflateAll(compressed, bytes, ProjectInflateLimit(compressed.size()));
}

std::vector<std::uint8_t> compressProject(const std::vector<std::uint8_t>& bytes) {
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    std::vector<std::uint8_t> out(size);
    if (compress2(out.data(), &size, bytes.data(), static_cast<uLong>(bytes.size()), Z_BEST_COMPRESSION) != Z_OK)
        throw std::bad_alloc();
    out.resize(size);
    return out;
}

bool WriteProject(const std::string& path, ProjectRefs state, bool calculatedAsObserved, bool zipped,
                  std::string* error, std::string* writtenPath) {
    const std::string target = zipped ? replaceExtension(path, ".ww3d") : path;
    if (writtenPath) *writtenPath = target;
    // A project that holds one would be refused when opened: the file it replaces is kept instead.
    if (std::string why = observedValueNotANumber(state.survey, calculatedAsObserved); !why.empty()) {
        if (error) *error = "cannot save " + target + ": the " + why;
        return false;
    }
    try {
        std::vector<std::uint8_t> bytes = projectBytes(state, calculatedAsObserved);
        if (zipped) bytes = compressProject(bytes);
        return writeFileAtomically(target, bytes, error);
    } catch (const std::bad_alloc&) {
        if (error) *error = "not enough memory to save " + target;
        return false;
    }
}

ProjectLoadResult LoadProjectBinary(const std::string& path, ProjectRefs state, ProjectViews& views,
                                    std::string* message) {
    if (message) message->clear();
    std::vector<std::uint8_t> raw;
    // A save of this project that was killed left its temporary beside it.
    if (!readSavedFile(path, raw, nullptr, MaxProjectFileBytes)) return ProjectLoadResult::cannotOpen;
    auto damaged = [&](const std::string& why) {
        if (message) *message = why.empty() ? std::string(ProjectDamagedMessage) : ProjectDamagedMessage + (" " + why);
        return ProjectLoadResult::damaged;
    };
    ProjectLoadInfo info;
    try {
        // Items that older files lack keep their current values, so the fresh state starts as a copy.
        auto parts = std::make_unique<ProjectParts>(
            ProjectParts{state.survey, state.mesh, state.model, state.view3d, state.settings});
        // A ".ww3d" file that does not start like a zlib stream is read as it stands.
        bool read = false;
        if (isCompressedProjectName(path) && hasZlibHeader(raw)) {
            InflateSource source(raw, ProjectInflateLimit(raw.size()), views);
            DoubleReader in(source);
            read = readProject(in, *parts, info);
        } else {
            DoubleReader in(raw);
            read = readProject(in, *parts, info);
        }
        if (!read) return ProjectLoadResult::notProject;
        if (std::string why = views.refuseMeshSettings(parts->settings.MeshSettingsVector); !why.empty())
            return damaged(why);
        views.resetProjectViews();
        state.survey = std::move(parts->survey);
        state.mesh = std::move(parts->mesh);
        state.model = std::move(parts->model);
        state.view3d = std::move(parts->view3d);
        state.settings = std::move(parts->settings);
    } catch (const ReadCancelled&) {
        return ProjectLoadResult::cancelled;
    } catch (const InconsistentProject& e) {
        return damaged(e.what());
    } catch (const StreamError&) {
        return damaged({});
    } catch (const std::bad_alloc&) {
        return damaged({});
    } catch (const std::length_error&) {
        return damaged({});
    }
    if (message) *message = info.note;
    views.applyMeshSettings();
    views.rebuildAfterLoad(info);
    return ProjectLoadResult::loaded;
}

} // namespace qv
