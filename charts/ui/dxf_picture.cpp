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

/// The longest line dxflib reads (its line buffer less the terminating zero): a longer one stops
/// its stream without an end of file, and it then reads the same empty group for ever.
constexpr std::size_t MaxDxfLine = 1023;

/// A group code as dxflib reads it: a decimal number at the start of the line after blanks, with
/// a sign and leading zeros allowed, 0 without one, cut to an int and then unsigned. So "090", "+90"
/// and " 90 " are 90, and an empty or wordy code line starts an entity as "0" does.
unsigned dxfGroupCode(const std::string& line) {
    return static_cast<unsigned>(static_cast<int>(std::strtol(line.c_str(), nullptr, 10)));
}

/// A group value as dxflib compares it: up to a zero byte, without the line ends at its end but
/// with its blanks ("LWPOLYLINE " names no entity it knows).
std::string dxfGroupValue(const std::string& line) {
    std::string v = line.substr(0, line.find('\0'));
    while (!v.empty() && (v.back() == '\r' || v.back() == '\n')) v.pop_back();
    return v;
}

/// dxflib sizes its point arrays by the counts a drawing states (LWPOLYLINE 90, SPLINE 72, 73 and
/// 74, LEADER 76) before any point is read, so one damaged count makes it take gigabytes and
/// minutes. A true count never exceeds the code and value pairs left in the file. Codes, entity
/// names and counts are read as dxflib reads them, so that no spelling of a code it honours passes
/// unchecked. Empty when the file can be given to dxflib, else what is wrong with it.
QString dxfRefusal(std::istream& in) {
    long long lines = 0;
    for (std::string line; std::getline(in, line); ++lines)
        if (line.size() > MaxDxfLine)
            return QStringLiteral("line %1 is longer than %2 characters").arg(lines + 1).arg(MaxDxfLine);
    in.clear();
    in.seekg(0);
    std::string codeLine, valueLine, current;
    for (long long at = 2; std::getline(in, codeLine) && std::getline(in, valueLine); at += 2) {
        const unsigned code = dxfGroupCode(codeLine);
        if (code == 0 || code == 9) { // dxflib starts a new entity or setting at either
            current = dxfGroupValue(valueLine);
            continue;
        }
        const bool sizing = (current == "LWPOLYLINE" && code == 90) ||
                            (current == "SPLINE" && (code == 72 || code == 73 || code == 74)) ||
                            (current == "LEADER" && code == 76);
        if (!sizing) continue;
        const int n = static_cast<int>(std::strtol(valueLine.c_str(), nullptr, 10));
        if (n >= 0 && n <= (lines - at) / 2) continue;
        return QStringLiteral("a %1 counts %2 points, more than the file holds")
            .arg(QString::fromStdString(current))
            .arg(n);
    }
    in.clear();
    in.seekg(0);
    return {};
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
    if (const QString why = dxfRefusal(stream); !why.isEmpty())
        return fail(QStringLiteral("The drawing %1 is damaged: %2.").arg(path, why));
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
