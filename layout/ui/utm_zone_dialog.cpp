/*
 * Lets the user settle a UTM zone in a modal window and hands the number back. Typing, the country
 * list and a right click on a drawn world map all end in the same spin box, and that box is what
 * ConfirmZone reads when the window closes. The constructor creates the widgets and the map
 * picture first and calls FormCreate last, because that step sets ranges and corners on objects
 * that must already exist. Picture and chart share the same axis limits, so a click on the drawn
 * zone 31 reads as about 31.
 */
#include "layout/ui/utm_zone_dialog.h"

#include "layout/utm_zones.h"
#include "layout/world_coast.h"

#include <qcustomplot.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

constexpr int MapWidth = 600, MapHeight = 300;
// The zone axis runs from 0.5 to 60 with zone k centred on k, so the picture spans longitudes
// -180 (x = 0.5) to 177 (x = 60).
constexpr double AxisLeft = 0.5, AxisRight = 60.0;

// Goes from longitude to the zone axis and then to pixels: -180 gives x = 0.5 and pixel 0,
// longitude 0 gives x = 30.5 and pixel 302.5. Longitudes beyond 177 fall to the right of the
// picture and are clipped.
double pixelOfLongitude(double lon) {
    const double x = (lon + 183.0) / 6.0;
    return (x - AxisLeft) / (AxisRight - AxisLeft) * MapWidth;
}
double pixelOfLatitude(double lat) { return (90.0 - lat) / 180.0 * MapHeight; }

} // namespace

QImage Tutmfrm::ZoneMapPicture() {
    QImage map(MapWidth, MapHeight, QImage::Format_RGB32);
    map.fill(QColor(214, 232, 248)); // sea
    QPainter p(&map);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(70, 110, 50), 1.0));
    QPolygonF line;
    const auto coast = WorldCoastQuarterDegrees();
    // The values are pairs of longitude and latitude in quarter degrees, so 10 means 2.5 degrees.
    // A break mark stands in the longitude place and uses up a whole pair; it ends the current
    // line, as separate coasts would otherwise be joined by a stroke.
    for (std::size_t k = 0; k + 1 < coast.size(); k += 2) {
        if (coast[k] == WorldCoastBreak) {
            if (line.size() > 1) p.drawPolyline(line);
            line.clear();
            continue;
        }
        line << QPointF(pixelOfLongitude(coast[k] / 4.0), pixelOfLatitude(coast[k + 1] / 4.0));
    }
    // The last coast need not be followed by a break mark, so whatever is still collected is drawn
    // here.
    if (line.size() > 1) p.drawPolyline(line);
    // The zone borders every 6 degrees and the zone numbers along the top and the bottom.
    p.setRenderHint(QPainter::Antialiasing, false);
    QFont font = p.font();
    // A zone is about 10 pixels wide (600 / 59.5), so two digits need a font this small.
    font.setPixelSize(7);
    p.setFont(font);
    for (int zone = 1; zone <= 60; ++zone) {
        const double west = -180.0 + 6.0 * (zone - 1);
        const double x = pixelOfLongitude(west);
        p.setPen(QPen(QColor(120, 120, 160), 1.0));
        p.drawLine(QPointF(x, 0), QPointF(x, MapHeight));
        const double mid = pixelOfLongitude(west + 3.0);
        p.setPen(QColor(40, 40, 90));
        const QRectF cell(mid - 5.0, 0.0, 10.0, 9.0);
        p.drawText(cell, Qt::AlignCenter, QString::number(zone));
        p.drawText(cell.translated(0.0, MapHeight - 9.0), Qt::AlignCenter, QString::number(zone));
    }
    p.setPen(QPen(QColor(200, 30, 30), 1.0));
    const double equator = pixelOfLatitude(0.0);
    p.drawLine(QPointF(0, equator), QPointF(MapWidth, equator));
    return map;
}

Tutmfrm::Tutmfrm(QWidget* parent) : QDialog(parent) {
    setObjectName("utmfrm");
    setWindowTitle("UTM zone");
    setModal(true);
    resize(680, 460);
    auto* top = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    SpinEdit1 = new QSpinBox;
    SpinEdit1->setObjectName("SpinEdit1");
    SpinEdit1->setRange(-60, 60);
    SpinEdit1->setValue(30);
    SpinEdit1->setToolTip("positive for northern semisphere\r\nnegative for southern semisphere");
    ComboBox1 = new QComboBox;
    ComboBox1->setObjectName("ComboBox1");
    ComboBox1->setEditable(false);
    ComboBox1->setToolTip("Find UTM zone by country");
    for (const std::string_view item : UtmCountryItems())
        ComboBox1->addItem(QString::fromUtf8(item.data(), static_cast<int>(item.size())));
    ComboBox1->setCurrentIndex(0);
    CheckBox1 = new QCheckBox("km/m units");
    CheckBox1->setObjectName("CheckBox1");
    CheckBox1->setVisible(false);
    form->addRow("UTM zone", SpinEdit1);
    form->addRow("Country", ComboBox1);
    top->addLayout(form);

    Chart1 = new QCustomPlot;
    Chart1->setObjectName("Chart1");
    Chart1->setToolTip("Use right click on picture to select zone.");
    // Dragging and zooming stay off, which keeps the axes on the ranges set in FormCreate and the
    // whole map in view.
    Chart1->setInteractions(QCP::Interactions());
    Chart1->legend->setVisible(false);
    Chart1->xAxis->setLabel("zone");
    Chart1->xAxis->grid()->setVisible(false);
    Chart1->yAxis->grid()->setVisible(false);
    Chart1->xAxis->setSubTicks(false);
    Chart1->yAxis->setSubTicks(false);
    Chart1->setMinimumSize(400, 250);
    top->addWidget(Chart1, 1);
    Series1 = Chart1->addGraph();
    Series1->setName("Series1");
    Series1->setLineStyle(QCPGraph::lsNone);
    Series1->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssNone));
    ChartTool1 = new QCPItemPixmap(Chart1);
    ChartTool1->setObjectName("ChartTool1");
    ChartTool1->setLayer("background");
    ChartTool1->setScaled(true, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    ChartTool1->setPixmap(QPixmap::fromImage(ZoneMapPicture()));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    top->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    // This signal is sent for a choice by the user and not for setCurrentIndex, so filling the
    // list above leaves the zone alone.
    connect(ComboBox1, &QComboBox::activated, this, &Tutmfrm::ComboBox1Change);
    connect(Chart1, &QCustomPlot::mousePress, this, &Tutmfrm::chartPress);
    FormCreate();
}

void Tutmfrm::FormCreate() {
    Series1->setData(QVector<double>{AxisLeft, AxisRight}, QVector<double>{90.0, -90.0});
    Chart1->xAxis->setRange(AxisLeft, AxisRight);
    Chart1->yAxis->setRange(-90.0, 90.0);
    auto ticker = QSharedPointer<QCPAxisTickerFixed>::create();
    ticker->setTickStep(5.0);
    ticker->setScaleStrategy(QCPAxisTickerFixed::ssMultiples);
    Chart1->xAxis->setTicker(ticker);
    // The corners are axis coordinates, so the picture stretches with the chart when the window is
    // resized and zone k stays at x = k.
    ChartTool1->topLeft->setCoords(AxisLeft, 90.0);
    ChartTool1->bottomRight->setCoords(AxisRight, -90.0);
    CheckBox1->setChecked(false);
    Chart1->replot();
}

std::int32_t Tutmfrm::ConfirmZone(std::int32_t zone) {
    // The spin box limits the value to -60..60: a caller passing 75 gets 60 back if the user
    // changes nothing.
    SpinEdit1->setValue(zone);
    exec();
    return SpinEdit1->value();
}

bool Tutmfrm::kilometres() const { return CheckBox1->isChecked(); }

void Tutmfrm::ComboBox1Change(int index) {
    const auto& table = UTMZoneTable();
    // The item index is used directly as the table index, so the table and the country items must
    // keep the same order.
    if (index <= 0 || index >= static_cast<int>(table.size())) return;
    SpinEdit1->setValue(table[static_cast<std::size_t>(index)]);
}

void Tutmfrm::Chart1MouseDown(Qt::MouseButton button, double x, double y) {
    if (button != Qt::RightButton) return;
    // A click at (31.7, -20) gives zone -32. The clamp catches clicks in the chart margins, where
    // x can lie outside the axis, and the equator itself counts as north.
    const int zone = std::clamp(static_cast<int>(std::lround(x)), 1, 60);
    SpinEdit1->setValue(y >= 0.0 ? zone : -zone);
}

void Tutmfrm::chartPress(QMouseEvent* event) {
    const double x = Chart1->xAxis->pixelToCoord(event->position().x());
    const double y = Chart1->yAxis->pixelToCoord(event->position().y());
    Chart1MouseDown(event->button(), x, y);
    if (event->button() == Qt::RightButton) event->accept(); // the chart does nothing more with it
}

} // namespace qv
