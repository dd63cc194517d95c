#include "view3d/ui/canvas_primitives.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

constexpr TColor White = 0xFFFFFF;

void vertex(const float3d& p) {
    glVertex3f(static_cast<float>(p.x), static_cast<float>(-p.y), static_cast<float>(-p.z));
}

void normal(const Vec3& n) {
    glNormal3f(static_cast<float>(n.x), static_cast<float>(n.y), static_cast<float>(n.z));
}

void faceNormal(const aroffloat3dM& corners, int face) {
    const auto& c = CellFaceCorners[face];
    normal(TriangleNormal(corners[c[0]], corners[c[1]], corners[c[2]]));
}

void flatFace(const aroffloat3dM& corners, int face) {
    faceNormal(corners, face);
    for (int c : CellFaceCorners[face]) vertex(corners[c]);
}

void smoothFace(GLCanvas3D& canvas, const aroffloat3dM& corners, const arofcomplexM& values, int face) {
    faceNormal(corners, face);
    for (int c : CellFaceCorners[face]) {
        canvas.SetColor(White, values[c].im);
        glTexCoord1f(static_cast<float>(values[c].re));
        vertex(corners[c]);
    }
}

bool validFace(int f) { return f >= 0 && f < 6; }

} // namespace

SceneProjection ReadSceneProjection() {
    SceneProjection s;
    glGetIntegerv(GL_VIEWPORT, s.viewport.data());
    glGetDoublev(GL_MODELVIEW_MATRIX, s.modelView.data());
    glGetDoublev(GL_PROJECTION_MATRIX, s.projection.data());
    return s;
}

void ProjectDepthsInPlace(const GLCanvas3D&, aroffloat3dM& points) {
    if (points.empty()) return;
    const SceneProjection s = ReadSceneProjection();
    std::array<double, 3> w{0.0, 0.0, 0.0};
    for (float3d& p : points)
        if (ProjectPoint(s, p, w)) p.w = w[2];
}

void ProjectPointsToScreen(const GLCanvas3D& canvas, const aroffloat3dM& points, aroffloat3dM& result) {
    result.resize(points.size());
    if (points.empty()) return;
    const SceneProjection s = ReadSceneProjection();
    const double h = canvas.Height();
    std::array<double, 3> w{0.0, 0.0, 0.0};
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (!ProjectPoint(s, points[i], w)) w = {0.0, 0.0, 0.0};
        result[i] = {w[0], h - w[1], w[2], 0.0, 0};
    }
}

void CanvasVertex(GLCanvas3D&, double x, double y, double z) {
    glVertex3f(static_cast<float>(x), static_cast<float>(-y), static_cast<float>(-z));
}

void CanvasNormal(double x, double y, double z) {
    glNormal3f(static_cast<float>(x), static_cast<float>(y), static_cast<float>(-z));
}

void DrawBox(GLCanvas3D& canvas, int x0, int x1, int y0, int y1, int z0, int z1, bool) {
    if (x0 > x1) std::swap(x0, x1);
    if (y0 > y1) std::swap(y0, y1);
    if (z0 > z1) std::swap(z0, z1);
    // Each face counter-clockwise seen from outside, so that culling keeps the faces towards the
    // viewer: (canvas corners, outward normal in OpenGL terms).
    struct Face {
        int n[3];
        int v[4][3];
    };
    const Face faces[6] = {
        {{0, 0, 1}, {{x0, y1, z0}, {x1, y1, z0}, {x1, y0, z0}, {x0, y0, z0}}},  // front, z0
        {{-1, 0, 0}, {{x0, y1, z1}, {x0, y1, z0}, {x0, y0, z0}, {x0, y0, z1}}}, // x0
        {{0, 0, -1}, {{x0, y1, z1}, {x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}}}, // back, z1
        {{1, 0, 0}, {{x1, y1, z0}, {x1, y1, z1}, {x1, y0, z1}, {x1, y0, z0}}},  // x1
        {{0, 1, 0}, {{x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}}},  // top, y0
        {{0, -1, 0}, {{x0, y1, z1}, {x1, y1, z1}, {x1, y1, z0}, {x0, y1, z0}}}, // bottom, y1
    };
    glEnable(GL_CULL_FACE);
    if (canvas.Brush.style != CanvasBrushStyle::Clear) {
        canvas.SetBrushColor();
        glBegin(GL_QUADS);
        for (const Face& f : faces) {
            glNormal3i(f.n[0], f.n[1], f.n[2]);
            for (const auto& v : f.v) glVertex3i(v[0], -v[1], -v[2]);
        }
        glEnd();
    }
    if (canvas.Pen.style != CanvasPenStyle::Clear) {
        canvas.ApplyPen();
        for (const Face& f : faces) {
            glBegin(GL_LINE_LOOP);
            glNormal3i(f.n[0], f.n[1], f.n[2]);
            for (const auto& v : f.v) glVertex3i(v[0], -v[1], -v[2]);
            glEnd();
        }
    }
    glDisable(GL_CULL_FACE);
}

void DrawCellFaces(GLCanvas3D&, const aroffloat3dM& corners, const arofintM& faceOrder) {
    glBegin(GL_QUADS);
    for (int f : faceOrder)
        if (validFace(f)) flatFace(corners, f);
    glEnd();
}

void DrawCellFacesReversed(GLCanvas3D&, const aroffloat3dM& corners, const arofintM& faceOrder) {
    glBegin(GL_QUADS);
    for (auto it = faceOrder.rbegin(); it != faceOrder.rend(); ++it)
        if (validFace(*it)) flatFace(corners, *it);
    glEnd();
}

void DrawSmoothCellFaces(GLCanvas3D& canvas, const aroffloat3dM& corners, const arofcomplexM& values,
                         const arofintM& faceOrder) {
    const float saved = canvas.alpha();
    glBegin(GL_QUADS);
    for (std::size_t pos = 0; pos < 3 && pos < faceOrder.size(); ++pos)
        if (validFace(faceOrder[pos])) smoothFace(canvas, corners, values, faceOrder[pos]);
    glEnd();
    canvas.setAlpha(saved);
}

void DrawSmoothCellFacesReversed(GLCanvas3D& canvas, const aroffloat3dM& corners, const arofcomplexM& values,
                                 const arofintM& faceOrder) {
    const float saved = canvas.alpha();
    glBegin(GL_QUADS);
    for (int pos = std::min(3, static_cast<int>(faceOrder.size()) - 1); pos >= 0; --pos)
        if (validFace(faceOrder[pos])) smoothFace(canvas, corners, values, faceOrder[pos]);
    glEnd();
    canvas.setAlpha(saved);
}

void DrawFlatQuad(GLCanvas3D& canvas, const float3d& a, const float3d& b, const float3d& c, const float3d& d,
                  const std::array<double, 3>& sign) {
    const Vec3 n = QuadNormal(a, b, c, d);
    if (canvas.Pen.style != CanvasPenStyle::Clear) {
        canvas.ApplyPen();
        const double s = sign[0];
        glBegin(GL_LINE_LOOP);
        glNormal3f(static_cast<float>(-s * n.x), static_cast<float>(s * n.y), static_cast<float>(-s * n.z));
        vertex(a);
        vertex(b);
        vertex(c);
        vertex(d);
        glEnd();
    }
    if (canvas.Brush.style == CanvasBrushStyle::Clear) return;
    canvas.SetBrushColor();
    glBegin(GL_QUADS);
    normal(n);
    vertex(a);
    vertex(b);
    vertex(c);
    vertex(d);
    glEnd();
}

void DrawSmoothQuad(GLCanvas3D& canvas, int mode, const float3d& a, const float3d& b, const float3d& c,
                    const float3d& d, const std::array<double, 3>&, const arofcomplexM& values) {
    if (mode == 1) {
        DrawTexturedQuad(canvas, a, b, c, d, values);
        return;
    }
    const Vec3 n = QuadNormal(a, b, c, d);
    const float saved = canvas.alpha();
    glShadeModel(GL_SMOOTH);
    glBegin(GL_QUADS);
    normal(n);
    const float3d* points[4] = {&a, &b, &c, &d};
    for (int i = 0; i < 4; ++i) {
        canvas.SetColor(static_cast<TColor>(std::lround(values[i].re)), values[i].im);
        vertex(*points[i]);
    }
    glEnd();
    glShadeModel(GL_FLAT);
    canvas.setAlpha(saved);
}

void DrawTexturedQuad(GLCanvas3D& canvas, const float3d& a, const float3d& b, const float3d& c, const float3d& d,
                      const arofcomplexM& values) {
    const Vec3 n = QuadNormal(a, b, c, d);
    const float saved = canvas.alpha();
    glBegin(GL_QUADS);
    normal(n);
    const float3d* points[4] = {&a, &b, &c, &d};
    for (int i = 0; i < 4; ++i) {
        canvas.SetColor(White, values[i].im);
        glTexCoord1f(static_cast<float>(values[i].re));
        vertex(*points[i]);
    }
    glEnd();
    canvas.setAlpha(saved);
}

void DrawTiledQuad(GLCanvas3D& canvas, const float3d& p0, const float3d& p1, const float3d& p2, const float3d& p3,
                   double h, int k, int n, const Vec3& normalIn) {
    // One tile of n has no width when n < 2, and a tile height of 0 none at all.
    if (n < 2 || !(h > 0.0)) return;
    canvas.SetBrushColor();
    canvas.BindBrushBitmap();
    glBegin(GL_QUADS);
    CanvasNormal(normalIn.x, normalIn.y, normalIn.z);
    const double length = std::sqrt((p0.x - p1.x) * (p0.x - p1.x) + (p0.y - p1.y) * (p0.y - p1.y) +
                                    (p0.z - p1.z) * (p0.z - p1.z));
    const double w = n * length / h;
    const auto s0 = static_cast<float>(k / static_cast<double>(n - 1) * w);
    const auto s1 = static_cast<float>((k + 1) / static_cast<double>(n - 1) * w);
    glTexCoord2f(s0, 0.0f);
    vertex(p0);
    glTexCoord2f(s1, 0.0f);
    vertex(p1);
    glTexCoord2f(s1, 1.0f);
    vertex(p2);
    glTexCoord2f(s0, 1.0f);
    vertex(p3);
    glEnd();
    canvas.UnbindBrushBitmap();
}

void DrawTexturedPolygon(GLCanvas3D& canvas, const aroffloat3dM& points, const arofcomplexM& texCoords,
                         const Vec3& normalIn, int, const QImage& bitmap, TColor transparentColor) {
    if (bitmap.isNull()) return;
    canvas.Brush.bitmap = bitmap;
    canvas.Brush.transparentColor = transparentColor;
    if (canvas.Brush.style == CanvasBrushStyle::Clear) return;
    canvas.SetBrushColor();
    canvas.BindBrushBitmap();
    glBegin(GL_POLYGON);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    normal(normalIn);
    const std::size_t n = std::min(points.size(), texCoords.size());
    for (std::size_t i = 0; i < n; ++i) {
        glTexCoord2f(static_cast<float>(texCoords[i].re), static_cast<float>(texCoords[i].im));
        vertex(points[i]);
    }
    glEnd();
    canvas.UnbindBrushBitmap();
}

} // namespace qv
