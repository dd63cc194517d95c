/*
 * Draws the model grid and its overlays into the chart's OpenGL frame, one pass per display mode,
 * called back by the scene through functions registered in the constructor. The three plane modes
 * fill the shared list faces_ and hand it to drawFaces, which draws in list order, so the builder
 * of the list decides what covers what. Inside mode works on whole cells instead and keeps their
 * centres between drawings. Passes read the per-drawing SceneFrame, change pen, alpha and OpenGL
 * state directly, and put back what later drawing relies on before they return.
 */
#include "view3d/ui/mode_passes.h"

#include "view3d/model_planes.h"
#include "view3d/ui/canvas_primitives.h"
#include "view3d/ui/gl_canvas3d.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

namespace qv {
namespace {

// Cells per axis are one fewer than nodes: 11 x 6 x 5 nodes give 10 x 5 x 4 cells. The grid must
// not be empty, since nodes[0][0] is read; the scene's entry test ensures that before a pass runs.
CellCounts CountsOf(const arararoffloat3dM& nodes) {
    return {static_cast<int>(nodes.size()) - 1, static_cast<int>(nodes[0].size()) - 1,
            static_cast<int>(nodes[0][0].size()) - 1};
}

// Canvas position (x right, y down, z away) of a model point.
float3d CanvasPos(const ChartAxes3D& a, const float3d& p) {
    // The axes swap here: model z is drawn vertically on the Left axis, and model y goes into the
    // depth. Passing p.y to Left would lay the model on its side.
    return {a.Bottom.Position(p.x), a.Left.Position(p.z), a.Depth.Position(p.y), 0.0, 0};
}

// Compares exactly, without a tolerance, so the slightest change of scale or pixel range counts as
// a new mapping.
bool SameMapping(const AxisMapping& a, const AxisMapping& b) {
    return a.Minimum == b.Minimum && a.Maximum == b.Maximum && a.FirstPixel == b.FirstPixel &&
           a.LastPixel == b.LastPixel;
}

} // namespace

// Of the node coordinates, just the first and last are compared, which keeps the test cheap on
// each drawing. Inner nodes that move while those two stay give an equal key; ResetCellCentres is
// the way to force a rebuild then.
bool ModelModePasses::CentresKey::operator==(const CentresKey& o) const {
    return SameMapping(axes.Bottom, o.axes.Bottom) && SameMapping(axes.Left, o.axes.Left) &&
           SameMapping(axes.Depth, o.axes.Depth) && nodes == o.nodes && first == o.first && last == o.last;
}

// The registered functions capture this, so the object must keep its address while they are
// installed; that is why copying is deleted and the destructor takes them out again.
ModelModePasses::ModelModePasses(ModelScene3D& scene) : scene_(scene) {
    scene_.setModePass(ViewModePieCut, [this](SceneFrame& f) { pieCut(f); });
    scene_.setModePass(ViewModeInside, [this](SceneFrame& f) { inside(f); });
    scene_.setModePass(ViewModeMultiSlide, [this](SceneFrame& f) { multiSlide(f); });
    scene_.setModePass(ViewModeIsosurface, [this](SceneFrame& f) { isosurfaces(f); });
    scene_.setModePass(ViewModeCrossPlanes, [this](SceneFrame& f) { crossPlanes(f); });
    scene_.setOverlayPass(SceneOverlay::ElectrodeMarkers, [this](SceneFrame& f) { markers(f); });
    scene_.setOverlayPass(SceneOverlay::CutPlaneOutline, [this](SceneFrame& f) { cutPlaneOutline(f); });
    scene_.setOverlayPass(SceneOverlay::CellGroupEdges, [this](SceneFrame& f) { cellGroupEdges(f); });
}

// Empty functions replace the passes, and the scene skips empty ones, so a drawing after this
// object is gone calls nothing here. The borehole and background overlays are left alone because
// they are not registered by this class.
ModelModePasses::~ModelModePasses() {
    for (int m = 0; m < 5; ++m) scene_.setModePass(m, {});
    for (SceneOverlay o : {SceneOverlay::ElectrodeMarkers, SceneOverlay::CutPlaneOutline, SceneOverlay::CellGroupEdges})
        scene_.setOverlayPass(o, {});
}

// The pen colour changes just when borders are shown. A Clear style would stay on the canvas, so
// the passes that call this set the style back to Solid at their end.
void ModelModePasses::setCellPen(SceneFrame& f) {
    if (f.colors.CellBordersShown()) {
        f.canvas.Pen.color = f.colors.CellBorderColor();
        f.canvas.Pen.style = CanvasPenStyle::Solid;
    } else {
        f.canvas.Pen.style = CanvasPenStyle::Clear;
    }
}

// Draws the faces in the order given, without sorting. The step holds the traversal direction per
// axis, +1 or -1, and sets the sign passed along with each quad. Smooth faces take their colours
// from the nodes, and withOpacity has no effect on them.
void ModelModePasses::drawFaces(SceneFrame& f, const std::vector<ModelFace>& faces, bool withOpacity,
                                bool blanking, bool penPerFace, const std::array<int, 3>& step) {
    const arararoffloat3dM& n = f.model.ModelNodes;
    const arararofdoubleM& cells = *f.colouring.cells;
    // Fog is smooth even when the user has smooth colours switched off.
    const bool smooth = f.view.SmoothColors != 0 || f.VolumeFog;
    // The fog is textured whatever the colour-scale command last chose.
    const int smoothMode = f.VolumeFog ? 1 : f.view.SmoothColorMode;
    // One buffer serves all faces of the call, which avoids an allocation per face.
    arofcomplexM pairs;
    f.canvas.Brush.style = CanvasBrushStyle::Solid;
    for (const ModelFace& face : faces) {
        if (blanking && FaceBlanked(f.view, face)) continue;
        const auto [i, j, k] = std::array<int, 3>{face.i, face.j, face.k};
        float3d p[4];
        // The corners run round the rectangle, not in rows, so consecutive ones share an edge.
        // Direction 0 keeps j fixed (XZ), 1 keeps i fixed (YZ), and the default keeps k fixed
        // (XY). The node indices reach one past the face's own, so i + 1, j + 1 or k + 1 must
        // still be a node.
        switch (face.dir) {
        case 0:
            p[0] = n[i][j][k], p[1] = n[i + 1][j][k], p[2] = n[i + 1][j][k + 1], p[3] = n[i][j][k + 1];
            break;
        case 1:
            p[0] = n[i][j][k], p[1] = n[i][j + 1][k], p[2] = n[i][j + 1][k + 1], p[3] = n[i][j][k + 1];
            break;
        default:
            p[0] = n[i][j][k], p[1] = n[i + 1][j][k], p[2] = n[i + 1][j + 1][k], p[3] = n[i][j + 1][k];
            break;
        }
        for (float3d& q : p) q = CanvasPos(f.axes, q);
        // Finds the axis the plane stands across, as an index into step: XZ faces look at y (1),
        // YZ faces at x (0), XY faces at z (2).
        const int fixedAxis = face.dir == 0 ? 1 : face.dir == 1 ? 0 : 2;
        // YZ faces start from the opposite sign to the other two, and a backward traversal flips
        // it. An XZ face with step[1] = -1 gets +1, while a YZ face with step[0] = -1 gets -1.
        const double base = face.dir == 1 ? 1.0 : -1.0;
        const double s = step[fixedAxis] >= 0 ? base : -base;
        const std::array<double, 3> sign{s, s, s};
        if (penPerFace) setCellPen(f);
        if (smooth) {
            // Colours come from the face's own node indices i, j, k, whereas the flat branch below
            // takes the value of the cell ci, cj, ck attached to the face.
            f.NodeFaceColors(i, j, k, pairs, false, face.dir);
            DrawSmoothQuad(f.canvas, smoothMode, p[0], p[1], p[2], p[3], sign, pairs);
            continue;
        }
        const double value = cells[face.ci][face.cj][face.ck];
        f.canvas.Brush.color = f.ValueToSectionColor(value);
        if (withOpacity) {
            // The alpha is put back after each quad, so one face's opacity does not leak into the
            // next face or a later pass.
            const float saved = f.canvas.alpha();
            f.canvas.setAlpha(static_cast<float>(OpacityOf(f.colouring, value)));
            DrawFlatQuad(f.canvas, p[0], p[1], p[2], p[3], sign);
            f.canvas.setAlpha(saved);
        } else {
            DrawFlatQuad(f.canvas, p[0], p[1], p[2], p[3], sign);
        }
    }
}

// Draws without opacity and without blanking. It relies on f.analysis.step, which the scene
// computes after the early overlays and before the mode pass.
void ModelModePasses::pieCut(SceneFrame& f) {
    const CellCounts n = CountsOf(f.model.ModelNodes);
    setCellPen(f);
    PieCutFaces(n, CutNodes(f.view, n), faces_);
    drawFaces(f, faces_, false, false, false, f.analysis.step);
    f.canvas.Pen.style = CanvasPenStyle::Solid;
}

// Also draws the fog of the Isosurface mode, when the scene calls it a second time with VolumeFog
// set. It works out its own traversal from projected corners rather than from f.analysis.
void ModelModePasses::multiSlide(SceneFrame& f) {
    const arararoffloat3dM& nodes = f.model.ModelNodes;
    const CellCounts n = CountsOf(nodes);
    const auto [nx, ny, nz] = n;
    auto node = [&](int i, int j, int k) { return f.ModelToChartPoint(nodes[i][j][k]); };
    // Without automatic choice the slices are XZ planes.
    int dir = 0;
    if (f.view.AutoSlideDirection) {
        // Window area of each box face; a pair counts with its larger face.
        auto area = [&](std::array<std::array<int, 3>, 4> c) {
            // The four corners are projected to the window, and the area of the resulting quad
            // measures how squarely the viewer looks at that box face.
            complex w[4];
            for (int q = 0; q < 4; ++q) {
                std::array<double, 3> out{0.0, 0.0, 0.0};
                f.ProjectPoint(node(c[q][0], c[q][1], c[q][2]), out);
                w[q] = {out[0], out[1]};
            }
            return QuadArea(w[0], w[1], w[2], w[3]);
        };
        auto xy = [&](int k) { return area({{{0, 0, k}, {nx, 0, k}, {nx, ny, k}, {0, ny, k}}}); };
        auto xz = [&](int j) { return area({{{0, j, 0}, {nx, j, 0}, {nx, j, nz}, {0, j, nz}}}); };
        auto yz = [&](int i) { return area({{{i, 0, 0}, {i, ny, 0}, {i, ny, nz}, {i, 0, nz}}}); };
        // The areas go in as XY, XZ, YZ, which is not the numbering of the result (0 XZ, 1 YZ, 2
        // XY); keep the argument order when changing either.
        dir = ChooseSlideDirection(std::max(xy(0), xy(nz)), std::max(xz(0), xz(ny)), std::max(yz(0), yz(nx)));
    }
    slideDirection_ = dir;
    const double d0 = f.ProjectDepth(node(0, 0, 0));
    // Compares the depth at the far end of each axis with that of node (0, 0, 0). If node nx lies
    // deeper, farFirst[0] is true and step[0] becomes -1, so x is walked from nx down to 0.
    const std::array<bool, 3> farFirst{f.ProjectDepth(node(nx, 0, 0)) > d0, f.ProjectDepth(node(0, ny, 0)) > d0,
                                       f.ProjectDepth(node(0, 0, nz)) > d0};
    const std::array<int, 3> step{farFirst[0] ? -1 : 1, farFirst[1] ? -1 : 1, farFirst[2] ? -1 : 1};
    setCellPen(f);
    // The smooth flag must follow the same condition as drawFaces, or the face list would be built
    // for one colouring and drawn with the other.
    MultiSlideFaces(n, dir, farFirst, f.view.SmoothColors != 0 || f.VolumeFog, faces_);
    drawFaces(f, faces_, true, true, false, step);
    f.canvas.Pen.style = CanvasPenStyle::Solid;
}

// Splits the three crossing planes into 12 panels and draws them in an order based on depth,
// because whole planes that intersect cannot be ordered one behind another.
void ModelModePasses::crossPlanes(SceneFrame& f) {
    const arararoffloat3dM& nodes = f.model.ModelNodes;
    const CellCounts n = CountsOf(nodes);
    const std::array<int, 3> cut = CutNodes(f.view, n);
    const auto points = CrossPlanePoints(n, cut);
    std::array<double, 19> depth{};
    // The 19 points are shared by the panels, so each is projected once and then looked up by
    // index.
    for (int q = 0; q < 19; ++q) {
        std::array<double, 3> out{0.0, 0.0, 0.0};
        f.ProjectPoint(f.ModelToChartPoint(nodes[points[q][0]][points[q][1]][points[q][2]]), out);
        depth[q] = out[2];
    }
    std::array<double, 12> panelDepth{};
    for (int p = 0; p < 12; ++p) {
        // A panel counts with the smallest depth of its four corners: corners at 0.4, 0.6, 0.5 and
        // 0.7 give 0.4.
        panelDepth[p] = depth[CrossPlanePanels[p][0]];
        for (int c = 1; c < 4; ++c) panelDepth[p] = std::min(panelDepth[p], depth[CrossPlanePanels[p][c]]);
    }
    for (int p : CrossPlaneDrawOrder(panelDepth)) {
        // faces_ is refilled for each panel and drawn at once, so it never holds more than one
        // panel here.
        CrossPlanePanelFaces(n, cut, p, faces_);
        drawFaces(f, faces_, true, true, true, f.analysis.step);
    }
    f.canvas.Pen.style = CanvasPenStyle::Solid;
}

// Draws cells as boxes in two ways. With flat colours, opaque cells go first with blending off,
// then the others are blended in reverse order. With smooth colours the first loop is skipped and
// the second one draws all shown cells with textured faces.
void ModelModePasses::inside(SceneFrame& f) {
    const arararoffloat3dM& nodes = f.model.ModelNodes;
    const arararofdoubleM& cells = *f.colouring.cells;
    const CellCounts n = CountsOf(nodes);
    const auto [nx, ny, nz] = n;
    const bool smoothInside = f.SmoothInside;
    // Flat boxes change culling, polygon offset and blending; the end of the method switches
    // culling off and the offset back on.
    if (!smoothInside) {
        glDisable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(0.5f, 1.0f);
        glDisable(GL_BLEND);
        glEnable(GL_CULL_FACE);
        glCullFace(GL_FRONT);
    }
    // The centres hold axis positions: a new scale, plot size or model builds them again.
    const CentresKey key{f.axes,
                         {nodes.size(), nodes[0].size(), nodes[0][0].size()},
                         nodes[0][0][0],
                         nodes.back().back().back()};
    if (CellCentres3D.empty() || !(key == centresKey_)) {
        // Centres are stored with k running fastest, at index (i * ny + j) * nz + k. cellAt undoes
        // exactly this, so both must change together.
        CellCentres3D.assign(static_cast<std::size_t>(nx) * ny * nz, float3d{});
        std::size_t q = 0;
        for (int i = 0; i < nx; ++i)
            for (int j = 0; j < ny; ++j)
                for (int k = 0; k < nz; ++k) {
                    float3d c{};
                    for (int di = 0; di < 2; ++di)
                        for (int dj = 0; dj < 2; ++dj)
                            for (int dk = 0; dk < 2; ++dk) {
                                const float3d& p = nodes[i + di][j + dj][k + dk];
                                // The centre is the mean of the cell's eight nodes, each adding an
                                // eighth, so it also fits cells whose corners do not form a
                                // regular box.
                                c.x += p.x / 8.0, c.y += p.y / 8.0, c.z += p.z / 8.0;
                            }
                    CellCentres3D[q++] = f.ModelToChartPoint(c);
                }
        centresKey_ = key;
        ++centreBuilds_;
    }
    // Depths are projected and sorted on each drawing, even when the centres are reused, because
    // turning the view changes the order but not the key.
    ProjectDepthsInPlace(f.canvas, CellCentres3D);
    SortByDepth(CellCentres3D, CellDepthOrder);
    setCellPen(f);

    const std::array<int, 3> start = f.settings.CutByPlanes ? CutNodes(f.view, n) : std::array<int, 3>{0, 0, 0};
    // Stays empty unless hiding is on and a HalfSpaceValue function is set; otherwise it has one
    // start value per layer, indexed by k.
    arofdoubleM layerStart;
    if (f.view.HideHalfSpace && HalfSpaceValue)
        for (int k = 0; k < nz; ++k) layerStart.push_back(HalfSpaceValue(k));
    const arofintM faceOrder(f.analysis.FaceOrder.begin(), f.analysis.FaceOrder.end());
    const bool shrink = InsideShrinks(f.view.CellSizeFactor);
    const double factor = f.view.CellSizeFactor;
    aroffloat3dM corners(8);
    arofcomplexM pairs(8);
    // Corners 0 to 3 go round the cell at layer node k, and 4 to 7 repeat that ring at k + 1.
    // Positions and texture coordinates both use this table, which keeps each colour at its own
    // corner.
    static constexpr int Corner[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                         {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    // Turns a sorted index back into cell indices. With ny = 4 and nz = 5, q = 33 gives i = 33 /
    // 20 = 1, j = 13 / 5 = 2 and k = 33 - 20 - 10 = 3.
    auto cellAt = [&](int q, int& i, int& j, int& k) {
        i = q / (ny * nz);
        j = (q - i * ny * nz) / nz;
        k = q - i * ny * nz - j * nz;
    };
    // Fills the shared corners buffer for one cell, overwriting the previous one. Shrinking
    // happens in model coordinates, before the axes are applied: with a factor of 0.5 and a centre
    // at x = 10, a corner at 14 moves to 12.
    auto makeCorners = [&](int i, int j, int k) {
        float3d centre{};
        for (int c = 0; c < 8; ++c) {
            const float3d& p = nodes[i + Corner[c][0]][j + Corner[c][1]][k + Corner[c][2]];
            corners[c] = p;
            centre.x += p.x / 8.0, centre.y += p.y / 8.0, centre.z += p.z / 8.0;
        }
        for (float3d& c : corners) {
            if (shrink) {
                c.x = centre.x + (c.x - centre.x) * factor;
                c.y = centre.y + (c.y - centre.y) * factor;
                c.z = centre.z + (c.z - centre.z) * factor;
            }
            c = CanvasPos(f.axes, c);
        }
    };
    // Changes the canvas alpha; both loops put savedAlpha back after drawing the cell.
    auto setCellColour = [&](double value, double opacity) {
        f.canvas.Brush.color = f.ValueToSectionColor(value);
        f.canvas.setAlpha(static_cast<float>(opacity));
        f.canvas.SetBrushColor();
    };
    const float savedAlpha = f.canvas.alpha();
    if (!smoothInside) {
        for (int q : CellDepthOrder) {
            int i, j, k;
            cellAt(q, i, j, k);
            const double value = cells[i][j][k];
            if (!InsideCellShown(f.view, start, i, j, k, value, layerStart)) continue;
            const double opacity = OpacityOf(f.colouring, value);
            // The same test with the opposite sense stands in the second loop, so a shown cell is
            // drawn in one of the two and not in both.
            if (!InsideOpaque(opacity)) continue;
            makeCorners(i, j, k);
            setCellColour(value, opacity);
            DrawCellFaces(f.canvas, corners, faceOrder);
            f.canvas.setAlpha(savedAlpha);
        }
    }
    glEnable(GL_BLEND);
    // Blended cells are still tested against the depth of the opaque ones but write none
    // themselves, so they do not cut each other out.
    if (!smoothInside) glDepthMask(GL_FALSE);
    for (auto it = CellDepthOrder.rbegin(); it != CellDepthOrder.rend(); ++it) {
        int i, j, k;
        cellAt(*it, i, j, k);
        const double value = cells[i][j][k];
        if (!InsideCellShown(f.view, start, i, j, k, value, layerStart)) continue;
        if (smoothInside) {
            makeCorners(i, j, k);
            std::array<double, 2> tc{};
            for (int c = 0; c < 8; ++c) {
                f.NodeTexCoord(i + Corner[c][0], j + Corner[c][1], k + Corner[c][2], tc);
                pairs[c] = {tc[0], tc[1]};
            }
            DrawSmoothCellFacesReversed(f.canvas, corners, pairs, faceOrder);
            continue;
        }
        const double opacity = OpacityOf(f.colouring, value);
        if (InsideOpaque(opacity)) continue;
        makeCorners(i, j, k);
        setCellColour(value, opacity);
        DrawCellFacesReversed(f.canvas, corners, faceOrder);
        f.canvas.setAlpha(savedAlpha);
    }
    f.canvas.Pen.style = CanvasPenStyle::Solid;
    if (!smoothInside) {
        // Depth writing has to come back on: while it is off, OpenGL also ignores clearing of the
        // depth buffer.
        glDepthMask(GL_TRUE);
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(0.5f, 1.0f);
    }
    // Culling back off, so the next drawing's walls and axes are not culled.
    glDisable(GL_CULL_FACE);
}

// Draws the shown surfaces, up to three, in one flat colour each, as triangles with their own
// normals. Vertices are sent between glBegin and glEnd, where OpenGL allows no state queries, so
// projection uses the values the frame already holds.
void ModelModePasses::isosurfaces(SceneFrame& f) {
    f.canvas.Brush.style = CanvasBrushStyle::Solid;
    f.canvas.setAlpha(1.0f);
    // A quad is cut along its 0-2 diagonal into triangles 0, 1, 2 and 2, 3, 0; a triangle uses
    // just the first three entries.
    static constexpr int Fan[6] = {0, 1, 2, 2, 3, 0};
    const double h = f.canvas.Height();
    for (int s = 0; s < 3; ++s) {
        if (!f.view.IsoShown[s]) continue;
        f.canvas.Brush.color = f.ValueToSectionColor(f.view.IsoValues[s]);
        f.canvas.SetBrushColor();
        glBegin(GL_TRIANGLES);
        for (const artpoint3d& polygon : f.view.IsoSurfaces[s]) {
            // Three points give 1 triangle and four give 2. Fewer than three give zero or less, so
            // the loop does not run; the cast to int before subtracting keeps an empty polygon at
            // -2 instead of wrapping round. The cap of four keeps the index within Fan.
            const int triangles = static_cast<int>(std::min<std::size_t>(polygon.size(), 4)) - 2;
            for (int t = 0; t < triangles; ++t) {
                float3d pos[3], win[3];
                for (int v = 0; v < 3; ++v) {
                    const tpoint3d& c = polygon[Fan[3 * t + v]];
                    pos[v] = f.ModelToChartPoint({c.x, c.y, c.z, 0.0, 0});
                    std::array<double, 3> out{0.0, 0.0, 0.0};
                    f.ProjectPoint(pos[v], out);
                    win[v] = {out[0], h - out[1], out[2], 0.0, 0};
                }
                const bool facing = IsFrontFacing(win);
                Vec3 nrm = PlaneUnitNormal(pos[0].x, pos[0].y, pos[0].z, pos[1].x, pos[1].y, pos[1].z, pos[2].x,
                                           pos[2].y, pos[2].z);
                // The normal and the vertex order below are chosen together from the same test: a
                // facing triangle gets the negated normal and its own order, any other the plain
                // normal and the reversed order.
                if (facing) nrm = {-nrm.x, -nrm.y, -nrm.z};
                glNormal3d(nrm.x, nrm.y, nrm.z);
                for (int v = 0; v < 3; ++v) {
                    const float3d& p = pos[facing ? v : 2 - v];
                    glVertex3d(p.x, p.y, p.z);
                }
            }
        }
        glEnd();
    }
}

void ModelModePasses::markers(SceneFrame& f) {
    // Texturing is off while the boxes are drawn, so they show their plain brush colours, and is
    // enabled again at the end.
    glDisable(GL_TEXTURE_1D);
    f.canvas.Brush.bitmap = QImage();
    f.canvas.Brush.style = CanvasBrushStyle::Solid;
    f.canvas.Pen.width = 1;
    f.canvas.Pen.style = CanvasPenStyle::Clear;
    const auto& picked = f.view.PickedDatumElectrodes;
    glCullFace(GL_BACK);
    for (const ElectrodeMarker3D& m : f.view.ElectrodeMarkers3D) {
        TColor colour = 0x000000;
        // Later tests override earlier ones: a marker on the selected line is dark red, the first
        // picked pair turns it red, and the second pair turns it blue. An electrode in both pairs
        // ends up blue.
        if (m.selectedLine == 1.0) colour = rgbColor(128, 0, 0);
        // The marker's own electrode, not its place in the list: remote electrodes have none.
        const int e = m.electrodeIndex;
        if (e >= 0 && (e == picked[0] || e == picked[1])) colour = rgbColor(255, 0, 0);
        if (e >= 0 && (e == picked[2] || e == picked[3])) colour = rgbColor(0, 0, 255);
        f.canvas.Brush.color = colour;
        const int px = f.axes.Bottom.IntPosition(m.x);
        const int pz = f.axes.Depth.IntPosition(m.y);
        // Surface markers are moved by 0.1 in model z before the axis turns it into pixels, so the
        // shift on screen depends on the scale.
        const int py = f.axes.Left.IntPosition(m.atSurface ? m.z - 0.1 : m.z);
        // The box reaches 2 canvas units to each side of the electrode, so markers keep their size
        // whatever the model's scale.
        DrawBox(f.canvas, px - 2, px + 2, py - 2, py + 2, pz - 2, pz + 2);
    }
    f.canvas.Pen.style = CanvasPenStyle::Solid;
    f.canvas.Pen.width = 1;
    glEnable(GL_TEXTURE_1D);
}

void ModelModePasses::cutPlaneOutline(SceneFrame& f) {
    const arararoffloat3dM& n = f.model.ModelNodes;
    const auto [nx, ny, nz] = CountsOf(n);
    const int dir = f.model.PlaneDir, row = f.model.PlaneRow;
    if (dir < 0 || dir > 2) return;
    const int fixedCells = dir == 0 ? ny : dir == 1 ? nx : nz;
    // The row counts node planes, not cells, so a row equal to the number of cells is valid: 10
    // cells have planes 0 to 10.
    if (row < 0 || row > fixedCells) return;
    glDisable(GL_TEXTURE_1D);
    // Node (a, b) of the plane: (i, k) on XZ, (j, k) on YZ, (i, j) on XY.
    auto at = [&](int a, int b) -> const float3d& {
        if (dir == 0) return n[a][row][b];
        if (dir == 1) return n[row][a][b];
        return n[a][b][row];
    };
    const int na = dir == 1 ? ny : nx, nb = dir == 2 ? ny : nz;
    std::vector<float3d> outline;
    // Walks round the plane's edge through each border node, so the line follows a bent surface,
    // and ends where it began. Corners are added twice, which gives harmless zero-length pieces:
    // na = 2 and nb = 1 make 10 points and 9 pieces, 3 of them of length zero.
    for (int a = 0; a <= na; ++a) outline.push_back(at(a, 0));
    for (int b = 0; b <= nb; ++b) outline.push_back(at(na, b));
    for (int a = na; a >= 0; --a) outline.push_back(at(a, nb));
    for (int b = nb; b >= 0; --b) outline.push_back(at(0, b));
    f.canvas.Pen.color = 0x000000;
    f.canvas.Pen.width = 3;
    f.canvas.Pen.style = CanvasPenStyle::Solid;
    for (std::size_t q = 1; q < outline.size(); ++q) {
        const float3d& a = outline[q - 1];
        const float3d& b = outline[q];
        f.canvas.MoveTo3D(f.axes.Bottom.IntPosition(a.x), f.axes.Left.IntPosition(a.z), f.axes.Depth.IntPosition(a.y));
        f.canvas.LineTo3D(f.axes.Bottom.IntPosition(b.x), f.axes.Left.IntPosition(b.z), f.axes.Depth.IntPosition(b.y));
    }
    f.canvas.Pen.width = 1;
    glEnable(GL_TEXTURE_1D);
}

// Outlines the cell groups on the six outer sides of the model, drawing a line wherever two
// neighbouring cells have different group numbers.
void ModelModePasses::cellGroupEdges(SceneFrame& f) {
    const arararofintM& groups = f.view.CellGroups;
    const arararoffloat3dM& nodes = f.model.ModelNodes;
    const auto [nx, ny, nz] = CountsOf(nodes);
    // Groups of another shape than the model are not drawn. The tests run from the outer to the
    // inner size, so an inner array is read after the outer one is known to match.
    if (groups.size() != static_cast<std::size_t>(nx) || groups[0].size() != static_cast<std::size_t>(ny) ||
        groups[0][0].size() != static_cast<std::size_t>(nz))
        return;
    f.canvas.Pen.color = 0x000000;
    f.canvas.Pen.style = CanvasPenStyle::Solid;
    ararofintM ids;
    std::vector<aroffloat3dM> plane;
    auto pos = [&](const float3d& p) {
        return std::array<double, 3>{double(f.axes.Bottom.IntPosition(p.x)), double(f.axes.Left.IntPosition(p.z)),
                                     double(f.axes.Depth.IntPosition(p.y))};
    };
    auto line = [&](const float3d& a, const float3d& b) {
        const auto pa = pos(a), pb = pos(b);
        f.canvas.MoveTo3D(pa[0], pa[1], pa[2]);
        f.canvas.LineTo3D(pb[0], pb[1], pb[2]);
    };
    const int cellsOf[3] = {ny, nx, nz}; // fixed axis per direction 0 XZ, 1 YZ, 2 XY
    for (int d = 0; d < 3; ++d)
        for (int side = 0; side < 2; ++side) {
            // The last cell layer and its outer node plane differ by one: with ny = 6, side 1
            // reads groups from layer 5 and positions from node plane 6.
            const int layer = side == 0 ? 0 : cellsOf[d] - 1;
            const int nodePlane = side == 0 ? 0 : cellsOf[d];
            GetPlaneInt(d, layer, groups, ids);
            GetPlaneFloat3d(d, nodePlane, nodes, plane);
            if (ids.empty() || ids[0].empty() || plane.empty()) continue;
            const int na = static_cast<int>(ids.size()), nb = static_cast<int>(ids[0].size());
            auto node = [&](int a, int b) -> const float3d& {
                // Edges ask for node a + 1 or b + 1; clamping keeps the lookup inside the plane if
                // it has fewer nodes than expected.
                a = std::clamp(a, 0, static_cast<int>(plane.size()) - 1);
                b = std::clamp(b, 0, static_cast<int>(plane[a].size()) - 1);
                return plane[a][b];
            };
            for (int a = 0; a < na; ++a)
                for (int b = 0; b < nb; ++b) {
                    const int id = ids[a][b];
                    // Each cell is compared with its predecessor along a and along b, so a shared
                    // edge is drawn once. In the first row or column the cell meets itself, hence
                    // no line on the outer border. If cells 2 and 3 along a differ, the line runs
                    // from node (3, b) to node (3, b + 1).
                    if (id != ids[std::max(a - 1, 0)][b]) line(node(a, b), node(a, b + 1));
                    if (id != ids[a][std::max(b - 1, 0)]) line(node(a, b), node(a + 1, b));
                }
        }
}

} // namespace qv
