#include "charts/ui/dxf_picture.h"

#include <dxflib/dl_creationadapter.h>
#include <dxflib/dl_dxf.h>

#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <fstream>
#include <string>
#include <vector>

namespace qv {

namespace {

/// The largest DXF file read (bytes): a background drawing, not a whole CAD archive.
constexpr qint64 MaxDxfBytes = 256LL * 1024 * 1024;

class Collector : public DL_CreationAdapter {
public:
    std::vector<QPainterPath> paths;
    std::vector<QPointF> points;
    bool bad = false; ///< a coordinate that is not finite

    void addLine(const DL_LineData& d) override {
        QPainterPath p(at(d.x1, d.y1));
        p.lineTo(at(d.x2, d.y2));
        paths.push_back(p);
    }
    void addPoint(const DL_PointData& d) override { points.push_back(at(d.x, d.y)); }
    void addCircle(const DL_CircleData& d) override {
        QPainterPath p;
        const double r = std::fabs(d.radius);
        p.addEllipse(at(d.cx, d.cy), r, r);
        check(r);
        paths.push_back(p);
    }
    void addArc(const DL_ArcData& d) override {
        const double r = std::fabs(d.radius);
        check(r);
        check(d.angle1);
        check(d.angle2);
        if (bad) return;
        double sweep = d.angle2 - d.angle1;
        while (sweep <= 0.0) sweep += 360.0;
        QPainterPath p;
        const QRectF box(d.cx - r, -d.cy - r, 2 * r, 2 * r);
        // y is mirrored, so angles (counter-clockwise in the drawing) turn the other way.
        p.arcMoveTo(box, -d.angle1);
        p.arcTo(box, -d.angle1, -sweep);
        check(d.cx);
        check(d.cy);
        paths.push_back(p);
    }
    void addPolyline(const DL_PolylineData& d) override {
        endPolyline();
        open_ = true;
        closed_ = (d.flags & 1) != 0;
    }
    void addVertex(const DL_VertexData& d) override {
        if (!open_) return;
        vertices_.push_back(at(d.x, d.y));
    }
    void endSequence() override { endPolyline(); }
    void finish() { endPolyline(); }

private:
    QPointF at(double x, double y) {
        check(x);
        check(y);
        return QPointF(x, -y);
    }
    void check(double v) {
        if (!std::isfinite(v)) bad = true;
    }
    void endPolyline() {
        if (open_ && vertices_.size() >= 2) {
            QPainterPath p(vertices_.front());
            for (std::size_t i = 1; i < vertices_.size(); ++i) p.lineTo(vertices_[i]);
            if (closed_) p.closeSubpath();
            paths.push_back(p);
        }
        open_ = false;
        vertices_.clear();
    }
    bool open_ = false, closed_ = false;
    std::vector<QPointF> vertices_;
};

/// dxflib sizes its point arrays by the counts a drawing states (LWPOLYLINE 90, SPLINE 72, 73 and
/// 74, LEADER 76) before any point is read, so one damaged count makes it take gigabytes and
/// minutes. A true count never exceeds the code and value pairs left in the file; false, with the
/// entity and its count, for the first that does.
bool countsFitTheFile(std::istream& in, std::string& entity, long long& claimed) {
    long long lines = 0;
    for (std::string line; std::getline(in, line);) ++lines;
    in.clear();
    in.seekg(0);
    auto trimmed = [](std::string s) {
        const auto a = s.find_first_not_of(" \t\r");
        if (a == std::string::npos) return std::string();
        return s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
    };
    std::string code, value, current;
    for (long long at = 2; std::getline(in, code) && std::getline(in, value); at += 2) {
        code = trimmed(code);
        value = trimmed(value);
        if (code == "0") {
            current = value;
            continue;
        }
        const bool sizing = (current == "LWPOLYLINE" && code == "90") ||
                            (current == "SPLINE" && (code == "72" || code == "73" || code == "74")) ||
                            (current == "LEADER" && code == "76");
        if (!sizing) continue;
        // Read as dxflib reads it: the number at the start of the text, 0 without one.
        const long long n = std::strtoll(value.c_str(), nullptr, 10);
        if (n >= 0 && n <= (lines - at) / 2) continue;
        entity = current;
        claimed = n;
        return false;
    }
    in.clear();
    in.seekg(0);
    return true;
}

} // namespace

bool ReadDxfPicture(const QString& path, DxfPicture& out, QString* error) {
    auto fail = [&](const QString& why) {
        if (error) *error = why;
        return false;
    };
    const QFileInfo info(path);
    if (!info.isFile()) return fail(QStringLiteral("The drawing %1 cannot be read.").arg(path));
    if (info.size() > MaxDxfBytes) return fail(QStringLiteral("The drawing %1 is too large.").arg(path));
    std::ifstream stream(path.toStdString(), std::ios::binary);
    if (!stream) return fail(QStringLiteral("The drawing %1 cannot be read.").arg(path));
    std::string entity;
    long long claimed = 0;
    if (!countsFitTheFile(stream, entity, claimed))
        return fail(QStringLiteral("The drawing %1 is damaged: a %2 counts %3 points, more than the file holds.")
                        .arg(path, QString::fromStdString(entity))
                        .arg(claimed));
    Collector collector;
    DL_Dxf dxf;
    try {
        if (!dxf.in(stream, &collector)) return fail(QStringLiteral("The drawing %1 is not a DXF file.").arg(path));
    } catch (const std::exception&) {
        return fail(QStringLiteral("The drawing %1 is damaged.").arg(path));
    }
    collector.finish();
    if (collector.bad) return fail(QStringLiteral("The drawing %1 holds coordinates that are not numbers.").arg(path));
    QRectF extent;
    for (const QPainterPath& p : collector.paths) extent = extent.isNull() ? p.boundingRect() : extent.united(p.boundingRect());
    for (const QPointF& p : collector.points) extent = extent.isNull() ? QRectF(p, QSizeF(0, 0)) : extent.united(QRectF(p, QSizeF(0, 0)));
    if (collector.paths.empty() && collector.points.empty())
        return fail(QStringLiteral("The drawing %1 holds nothing that can be shown.").arg(path));

    DxfPicture read;
    {
        QPainter painter(&read.picture);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Qt::black, 0));
        painter.setBrush(Qt::NoBrush);
        for (const QPainterPath& p : collector.paths) painter.drawPath(p);
        for (const QPointF& p : collector.points) painter.drawPoint(p);
    }
    read.left = extent.left();
    read.right = extent.right();
    read.top = -extent.top();
    read.bottom = -extent.bottom();
    out = std::move(read);
    return true;
}

QImage RenderDxfPicture(const DxfPicture& drawing, int longSide) {
    const double w = drawing.right - drawing.left, h = drawing.top - drawing.bottom;
    const double span = std::max(w, h);
    const int pw = span > 0 ? std::max(1, static_cast<int>(std::lround(longSide * (w > 0 ? w / span : 0.0)))) : 1;
    const int ph = span > 0 ? std::max(1, static_cast<int>(std::lround(longSide * (h > 0 ? h / span : 0.0)))) : 1;
    QImage image(pw, ph, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Drawing units onto pixels: x from left, and the recorded -y from -top.
    painter.scale(w > 0 ? (pw - 1) / w : 1.0, h > 0 ? (ph - 1) / h : 1.0);
    painter.translate(-drawing.left, drawing.top);
    painter.drawPicture(0, 0, drawing.picture);
    return image;
}

} // namespace qv
