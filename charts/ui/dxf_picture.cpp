#include "charts/ui/dxf_picture.h"

#include "common/atomic_file.h"
#include "platform/file_names.h"

#include <dxflib/dl_creationadapter.h>
#include <dxflib/dl_dxf.h>

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <fstream>
#include <string>
#include <vector>

namespace qv {

namespace {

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

/// The counts dxflib sizes a point array by as soon as it reads them, before any point: each with
/// the entity that states it and the group that fills the array (one group per point).
struct SizingCount {
    const char* entity;
    unsigned countCode;
    unsigned pointCode;
    const char* points;
};
constexpr SizingCount SizingCounts[] = {
    {"LWPOLYLINE", 90, 10, "points"},     {"SPLINE", 72, 40, "knots"}, {"SPLINE", 73, 10, "control points"},
    {"SPLINE", 74, 11, "fit points"},     {"LEADER", 76, 10, "points"},
};
constexpr std::size_t SizingCountKinds = sizeof SizingCounts / sizeof SizingCounts[0];

/// What one entity states and holds: the largest of each sizing count and its groups of the codes
/// that fill the arrays.
class EntityTally {
public:
    void start(std::string name) {
        name_ = std::move(name);
        stated_.fill(-1);
        held10_ = held11_ = held40_ = 0;
    }
    /// Takes one group; false (with `why`) for a count below 0.
    bool add(unsigned code, const std::string& value, QString& why) {
        if (code == 10) ++held10_;
        if (code == 11) ++held11_;
        if (code == 40) ++held40_;
        for (std::size_t k = 0; k < SizingCountKinds; ++k) {
            if (SizingCounts[k].countCode != code || name_ != SizingCounts[k].entity) continue;
            const int n = static_cast<int>(std::strtol(value.c_str(), nullptr, 10));
            if (n < 0) {
                why = QStringLiteral("a %1 counts %2 %3")
                          .arg(QString::fromStdString(name_))
                          .arg(n)
                          .arg(SizingCounts[k].points);
                return false;
            }
            stated_[k] = std::max(stated_[k], n);
        }
        return true;
    }
    /// At the entity's end: empty when every count it states is backed by its groups.
    QString refusal() const {
        for (std::size_t k = 0; k < SizingCountKinds; ++k) {
            if (stated_[k] < 0) continue;
            const long long held = heldBy(SizingCounts[k].pointCode);
            if (stated_[k] <= held) continue;
            return QStringLiteral("a %1 counts %2 %3 but holds %4")
                .arg(QString::fromStdString(name_))
                .arg(stated_[k])
                .arg(SizingCounts[k].points)
                .arg(held);
        }
        return {};
    }

private:
    long long heldBy(unsigned code) const { return code == 10 ? held10_ : code == 11 ? held11_ : held40_; }

    std::string name_;
    std::array<int, SizingCountKinds> stated_{};
    long long held10_ = 0, held11_ = 0, held40_ = 0;
};

/// dxflib sizes its point arrays by the counts a drawing states (LWPOLYLINE 90, SPLINE 72, 73 and
/// 74, LEADER 76) before any point is read, so one damaged count makes it take gigabytes and
/// minutes. A true count never exceeds the groups of its entity that hold the points; a count
/// bounded only by the file's length is not enough, as empty lines are cheap (each is read as a
/// group starting an entity). So every count is held against its entity's groups, and each point
/// dxflib makes room for is a group of at least four bytes of the file. Codes, entity names and
/// counts are read as dxflib reads them, so that no spelling of a code it honours passes
/// unchecked. Empty when the file can be given to dxflib, else what is wrong with it.
QString dxfRefusal(std::istream& in) {
    long long lines = 0;
    for (std::string line; std::getline(in, line); ++lines)
        if (line.size() > MaxDxfLine)
            return QStringLiteral("line %1 is longer than %2 characters").arg(lines + 1).arg(MaxDxfLine);
    in.clear();
    in.seekg(0);
    std::string codeLine, valueLine;
    EntityTally entity;
    entity.start({});
    QString why;
    while (std::getline(in, codeLine) && std::getline(in, valueLine)) {
        const unsigned code = dxfGroupCode(codeLine);
        if (code == 0 || code == 9) { // dxflib starts a new entity or setting at either
            if (why = entity.refusal(); !why.isEmpty()) return why;
            entity.start(dxfGroupValue(valueLine));
            continue;
        }
        if (!entity.add(code, valueLine, why)) return why;
    }
    if (why = entity.refusal(); !why.isEmpty()) return why;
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
    const QString shown = shownFileName(path);
    if (const std::string why = fileReadRefusal(nativeFileName(path), MaxDxfFileBytes); !why.empty())
        return fail(QStringLiteral("The drawing %1 cannot be read: %2.").arg(shown, QString::fromStdString(why)));
    std::ifstream stream(nativeFileName(path), std::ios::binary);
    if (!stream) return fail(QStringLiteral("The drawing %1 cannot be read.").arg(shown));
    if (const QString why = dxfRefusal(stream); !why.isEmpty())
        return fail(QStringLiteral("The drawing %1 is damaged: %2.").arg(shown, why));
    Collector collector;
    DL_Dxf dxf;
    try {
        if (!dxf.in(stream, &collector)) return fail(QStringLiteral("The drawing %1 is not a DXF file.").arg(shown));
    } catch (const std::exception&) {
        return fail(QStringLiteral("The drawing %1 is damaged.").arg(shown));
    }
    collector.finish();
    if (collector.bad) return fail(QStringLiteral("The drawing %1 holds coordinates that are not numbers.").arg(shown));
    QRectF extent;
    for (const QPainterPath& p : collector.paths) extent = extent.isNull() ? p.boundingRect() : extent.united(p.boundingRect());
    for (const QPointF& p : collector.points) extent = extent.isNull() ? QRectF(p, QSizeF(0, 0)) : extent.united(QRectF(p, QSizeF(0, 0)));
    if (collector.paths.empty() && collector.points.empty())
        return fail(QStringLiteral("The drawing %1 holds nothing that can be shown.").arg(shown));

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
