/*
 * Draws value curves on a pseudo-section chart as coloured ribbons or manages them as points, and
 * lets the user adjust them. Attach hooks into the chart; from then on a replot first fits the
 * image corners to the axes, then calls Render just before the image is drawn, and AfterDraw adds
 * labels and the colour bar. Wheel steps, clicks and the settings dialog only change the shared
 * state (scale, point size, pens, colours) and request a replot, which shows the result. Release
 * undoes the hooks and removes the curves.
 */
#include "charts/ui/ribbon_renderer.h"

#include "charts/ribbon_geometry.h"
#include "charts/ui/chart_hooks.h"
#include "charts/ui/chart_image_item.h"
#include "charts/ui/chart_point_series.h"
#include "charts/ui/color_button.h"
#include "charts/ui/pseudo_section_2d.h"
#include "charts/ui/qt_color.h"
#include "common/no_value.h"
#include "core/number_text.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSpinBox>
#include <QTabWidget>
#include <QWheelEvent>

#include <GL/gl.h>

#include <cmath>

namespace qv {

namespace {

QString qtext(const std::string& s) { return QString::fromStdString(s); }

// A name the series lacks gives an empty list, so callers must check the size before indexing.
QVector<double> values(const ChartPointSeries& series, const char* name) {
    return series.valueLists.value(QLatin1String(name));
}

} // namespace

// The chart reaches this object only through the three callbacks set here. execWindow is a
// replaceable function so that ShowSettings can run without a modal loop; the default returns 0
// for a widget that is not a dialog.
setting::setting(TPseudoSection2d& chart) : QObject(&chart), chart_(chart) {
    chart.RibbonPrepare = [this](int variant) { Attach(variant); };
    chart.RibbonRelease = [this] { Release(); };
    chart.RibbonSettings = [this] { ShowSettings(); };
    execWindow = [](QWidget& window) {
        auto* dialog = qobject_cast<QDialog*>(&window);
        return dialog ? dialog->exec() : 0;
    };
}

// chart_ must not be used here: when the chart deletes this object as its child, the chart's own
// part has already been destroyed.
setting::~setting() { gl_.ReleaseSmoothContext(); }

// Must run after a change to RibbonColors or ColorUsed, since both the ribbons' texture and the
// colour bar in AfterDraw come from ColorTable. Texel 1023, the last, takes entry 255.
void setting::BuildTexture() {
    ColorTable = BuildRibbonColors(RibbonColors, ColorUsed);
    // The 256 texels of the table, each four times over the renderer's 1024.
    arofintM texels(1024);
    for (std::size_t i = 0; i < texels.size(); ++i) texels[i] = ColorTable[i / 4];
    gl_.BuildPaletteTexture(texels);
}

// Can run again without a Release in between, for example to change the kind, so each step either
// replaces what the last call set or is guarded against happening twice.
void setting::Attach(int variant) {
    // Defaults are set only once, so colours and values chosen in the settings survive leaving and
    // re-entering the mode.
    if (!colorsSet_) {
        Transparency = 0;
        RibbonColors = {rgbColor(0, 0, 255), rgbColor(0, 128, 0), rgbColor(255, 255, 255),
                        rgbColor(255, 255, 255), rgbColor(255, 255, 0), rgbColor(255, 0, 0)};
        ColorUsed.fill(true);
        PointSize = 3;
        SecondColor = rgbColor(255, 0, 0);
        colorsSet_ = true;
        BuildTexture();
    }
    DisplayKind = variant;
    attached_ = true;
    chart_.installEventFilter(this);
    chart_.legend->setVisible(true);
    // The hook is created once and stays after Release; the attached_ test inside it keeps it
    // silent until the next Attach.
    if (!hook_) {
        hook_ = new ChartDrawHook(&chart_, QStringLiteral("ribbons"));
        hook_->paint = [this](QCPPainter* painter) {
            if (attached_) AfterDraw(painter);
        };
    }
    // The picture covers the whole plot: its corners follow the axes before every drawing.
    disconnect(&chart_, &QCustomPlot::beforeReplot, this, nullptr);
    // The old connection was dropped just above; otherwise repeated Attach calls would stack up
    // handlers. corner1 is the top left of the plot and corner2 the bottom right.
    connect(&chart_, &QCustomPlot::beforeReplot, this, [this] {
        if (!attached_ || DisplayKind != 0) return;
        chart_.ImageTool->corner1->setCoords(chart_.xAxis->range().lower, chart_.yAxis->range().upper);
        chart_.ImageTool->corner2->setCoords(chart_.xAxis->range().upper, chart_.yAxis->range().lower);
    });
    // The contour picture is taken off the tool so that it shows the rendered bitmap in the ribbon
    // kind and no image in the point kind. Release puts the picture back.
    chart_.ImageTool->picture = nullptr;
    chart_.ImageTool->showBitmap = DisplayKind == 0;
    // Rendering at this moment means the bitmap matches the axis ranges and the rectangle of the
    // drawing in progress.
    chart_.ImageTool->beforeDraw = [this](QCPPainter*) {
        if (attached_ && DisplayKind == 0) Render();
    };
}

// A second call does nothing. removePlottable also deletes the series, so pointers to them held
// elsewhere are invalid afterwards and CurveSeries is cleared at once.
void setting::Release() {
    if (!attached_) return;
    attached_ = false;
    chart_.removeEventFilter(this);
    disconnect(&chart_, &QCustomPlot::beforeReplot, this, nullptr);
    chart_.ImageTool->beforeDraw = nullptr;
    chart_.ImageTool->bitmap = QImage();
    chart_.ImageTool->showBitmap = false;
    chart_.ImageTool->picture = &chart_.Image;
    for (ChartPointSeries* s : CurveSeries) chart_.removePlottable(s);
    CurveSeries.clear();
}

// The off-screen context is made anew only when the rectangle's size changes. If that fails, the
// method returns and the tool keeps its earlier bitmap. The texture is checked after the context,
// because it must be present before the curves are drawn.
void setting::Render() {
    const QRect rect = chart_.ImageTool->pixelRect();
    if (rect.width() <= 0 || rect.height() <= 0) return;
    if (gl_.width() != rect.width() || gl_.height() != rect.height()) {
        if (!gl_.CreateSmoothContext(rect.width(), rect.height())) return;
    }
    if (!gl_.hasTexture()) BuildTexture();
    const QImage picture = gl_.RenderSmoothImage([&] {
        for (ChartPointSeries* s : CurveSeries)
            if (s->visible()) drawRibbon(*s, rect, rect.width(), rect.height());
    });
    chart_.ImageTool->bitmap = ChartImageItem::withTransparentColor(picture);
}

// Runs inside the callback of RenderSmoothImage, where the OpenGL context is in use. It needs at
// least two points and usable min, origin and max values, otherwise the curve is skipped.
void setting::drawRibbon(const ChartPointSeries& series, const QRect& rect, int, int) {
    const int n = series.count();
    const double px = chart_.xAxis->axisRect()->width(), py = chart_.yAxis->axisRect()->height();
    if (px <= 0 || n < 2 || !RibbonValuesUsable(MinValue, Origin, MaxValue)) return;
    // Axis units per pixel: a range of 500 over 250 pixels gives 2. With them the geometry can
    // turn pixel offsets into axis coordinates, whatever the two axis scales are.
    const double ux = std::fabs(chart_.xAxis->range().size() / px), uy = std::fabs(chart_.yAxis->range().size() / py);
    arofdoubleM x(static_cast<std::size_t>(n)), y(x.size()), v(x.size());
    const QVector<double> given = values(series, "Value");
    for (int i = 0; i < n; ++i) {
        x[static_cast<std::size_t>(i)] = series.point(i).x;
        y[static_cast<std::size_t>(i)] = series.point(i).y;
        // A point without a value gets Origin, which means no offset.
        v[static_cast<std::size_t>(i)] = i < given.size() ? given[i] : Origin;
    }
    // Transparency 25 gives alpha 0.75.
    const float alpha = static_cast<float>(1.0 - std::clamp(Transparency, 0, 100) / 100.0);
    if (Transparency > 0) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    // coordToPixel counts from the chart widget's corner, while the picture starts at rect's
    // corner, hence the subtraction.
    auto pixel = [&](const RibbonVertex& p) {
        return std::array<float, 2>{static_cast<float>(chart_.xAxis->coordToPixel(p.x) - rect.left()),
                                    static_cast<float>(chart_.yAxis->coordToPixel(p.y) - rect.top())};
    };
    const QColor line = series.pen().color();
    const bool lines = series.pen().style() != Qt::NoPen;
    // Texturing is off while the line is drawn, so it takes the plain colour, and on again
    // afterwards because the next polygon needs the palette.
    auto drawLine = [&](const RibbonVertex& a, const RibbonVertex& b, const QColor& c) {
        glDisable(GL_TEXTURE_1D);
        glColor4f(static_cast<float>(c.redF()), static_cast<float>(c.greenF()), static_cast<float>(c.blueF()), alpha);
        glBegin(GL_LINES);
        const auto pa = pixel(a), pb = pixel(b);
        glVertex2f(pa[0], pa[1]);
        glVertex2f(pb[0], pb[1]);
        glEnd();
        glEnable(GL_TEXTURE_1D);
    };
    for (const RibbonPolygon& polygon : RibbonPolygons(x, y, v, Origin, RibbonScale, ux, uy)) {
        // Set for each polygon, since drawLine leaves its own colour as the current one.
        glColor4f(1.0f, 1.0f, 1.0f, alpha);
        glBegin(GL_POLYGON);
        for (const RibbonVertex& p : polygon.vertices) {
            // Clamped so that values below MinValue or above MaxValue take the end colours.
            glTexCoord1f(static_cast<float>(std::clamp(RibbonTexCoord(p.value, Origin, MinValue, MaxValue), 0.0, 1.0)));
            const auto q = pixel(p);
            glVertex2f(q[0], q[1]);
        }
        glEnd();
        if (lines) {
            drawLine(polygon.vertices[0], polygon.vertices[1], line);
            drawLine(polygon.vertices[static_cast<std::size_t>(polygon.base[0])],
                     polygon.vertices[static_cast<std::size_t>(polygon.base[1])], line);
        }
    }
    const QVector<double> second = values(series, "Second");
    // The second graph is drawn only when it has a value for each point. A NoValue breaks the line
    // on both sides: with four points and none at index 2, only the segment from 0 to 1 remains.
    if (second.size() >= n) {
        const std::vector<complex> normals = RibbonNormals(x, y, ux, uy);
        for (int i = 1; i < n; ++i) {
            if (isNoValue(second[i - 1]) || isNoValue(second[i])) continue;
            const auto k = static_cast<std::size_t>(i);
            drawLine(RibbonOffset(x[k - 1], y[k - 1], second[i - 1], normals[k - 1], Origin, RibbonScale, ux, uy),
                     RibbonOffset(x[k], y[k], second[i], normals[k], Origin, RibbonScale, ux, uy), toQColor(SecondColor));
        }
    }
    glDisable(GL_BLEND);
}

void setting::AfterDraw(QPainter* painter) {
    painter->save();
    QFont font(QStringLiteral("Small Fonts"));
    font.setPixelSize(9);
    painter->setFont(font);
    // Each curve's name at its end, turned along the curve.
    for (const ChartPointSeries* s : CurveSeries) {
        const int n = s->count();
        if (n == 0 || !s->visible()) continue;
        const QPointF end(chart_.xAxis->coordToPixel(s->point(n - 1).x), chart_.yAxis->coordToPixel(s->point(n - 1).y));
        double angle = 0.0;
        if (n > 1) {
            const QPointF before(chart_.xAxis->coordToPixel(s->point(n - 2).x), chart_.yAxis->coordToPixel(s->point(n - 2).y));
            const double dx = before.x() - end.x(), dy = before.y() - end.y(), l = std::hypot(dx, dy);
            // A curve running right has dy = 0, so acos gives 90 and the angle is 0. One running
            // straight down has -dy / l = 1, giving -90, and the negated rotation turns the text
            // to read downwards. Coinciding last points keep 0.
            if (l > 0) angle = std::round(std::acos(-dy / l) * 180.0 / M_PI) - 90.0;
        }
        painter->save();
        painter->translate(end);
        painter->rotate(-angle);
        painter->setPen(Qt::black);
        painter->drawText(QPointF(4, 3), s->name());
        painter->restore();
    }
    // The bar indexes entries 0 to 256, so it waits for a full table of 257.
    if (DisplayKind == 0 && !CurveSeries.empty() && ColorTable.size() == 257) {
        const QRect legend = chart_.legend->outerRect();
        const int x0 = legend.left(), top = legend.bottom() + 15;
        // At most 150 pixels and kept 10 above the chart's bottom edge, but never under 20, even
        // if it then runs past that edge.
        const int h = std::max(20, std::min(150, chart_.height() - top - 10));
        for (int r = 0; r <= h; ++r) {
            // The top row takes entry 256, the maximum. At r = h the formula gives -1, which the
            // clamp turns into 0.
            const int k = std::clamp(256 - static_cast<int>(std::lround(r * 257.0 / h)), 0, 256);
            painter->setPen(toQColor(ColorTable[static_cast<std::size_t>(k)]));
            painter->drawLine(x0, top + r, x0 + 6, top + r);
        }
        QFont small(QStringLiteral("Small Fonts"));
        small.setPixelSize(8);
        painter->setFont(small);
        const QFontMetrics fm(small);
        painter->setPen(Qt::black);
        const double shown[3] = {MaxValue, Origin, MinValue};
        for (int i = 0; i < 3; ++i) {
            // Max, origin and min stand at the top, middle and bottom: offsets 0, 75 and 150 for h
            // = 150. The origin is always in the middle, even when it is not halfway between the
            // two values.
            const int y = top + i * h / 2;
            painter->drawLine(x0 + 7, y, x0 + 10, y);
            painter->drawText(QPoint(x0 + 12, y + fm.ascent() / 2), qtext(FloatToTextDigits(shown[i], 0, 1)));
        }
    }
    painter->restore();
}

// In the ribbon kind a step changes only the scale, 10 to 12 for instance, and WheelDown divides
// by the same factor to undo it. The ribbons follow when the replot renders them.
void setting::WheelUp() {
    if (DisplayKind == 1) {
        PointSize = std::min(PointSize + 1, 40);
        for (ChartPointSeries* s : CurveSeries) s->pointerSize = PointSize;
    } else {
        RibbonScale *= 1.2;
    }
    ChartRepaint::requestReplot(&chart_);
}

void setting::WheelDown() {
    if (DisplayKind == 1) {
        PointSize = std::max(PointSize - 1, 2);
        for (ChartPointSeries* s : CurveSeries) s->pointerSize = PointSize;
    } else {
        RibbonScale /= 1.2;
    }
    ChartRepaint::requestReplot(&chart_);
}

// Works as a toggle: clicking a black curve makes it the only red one, clicking a red one leaves
// them all black. The colour is therefore read before the loop resets it. Widths and styles are
// kept.
void setting::SeriesClicked(ChartPointSeries* series) {
    if (std::find(CurveSeries.begin(), CurveSeries.end(), series) == CurveSeries.end()) return;
    const bool wasBlack = series->pen().color() == QColor(Qt::black);
    for (ChartPointSeries* s : CurveSeries) s->setPen(QPen(Qt::black, s->pen().widthF(), s->pen().style()));
    if (wasBlack) series->setPen(QPen(Qt::red, series->pen().widthF(), series->pen().style()));
    // Drawn last, on top of the others: taken off its layer and put back at its end.
    QCPLayer* layer = series->layer();
    series->setLayer(chart_.layer(QStringLiteral("axes")));
    series->setLayer(layer);
    ChartRepaint::requestReplot(&chart_);
}

// Wheel events are consumed, so the chart does not also act on them. A mouse press is passed on
// after the check, and only the first visible curve hit is treated as clicked.
bool setting::eventFilter(QObject* watched, QEvent* event) {
    if (watched != &chart_ || !attached_) return false;
    if (event->type() == QEvent::Wheel) {
        // A wheel turned while one step is handled is ignored.
        if (inWheel_) return true;
        inWheel_ = true;
        const int delta = static_cast<QWheelEvent*>(event)->angleDelta().y();
        if (delta > 0) WheelUp();
        if (delta < 0) WheelDown();
        inWheel_ = false;
        return true;
    }
    if (event->type() == QEvent::MouseButtonPress) {
        const QPointF pos = static_cast<QMouseEvent*>(event)->position();
        for (ChartPointSeries* s : CurveSeries)
            if (s->visible() && s->pointAt(pos) >= 0) {
                SeriesClicked(s);
                break;
            }
    }
    return false;
}

// The controls are stored back whatever the dialog returns, so there is no cancelling. The texture
// is rebuilt after the store, as the colours may have changed.
void setting::ShowSettings() {
    Tgrsetfr dialog(&chart_);
    dialog.LoadFromRenderer(*this);
    if (execWindow) execWindow(dialog);
    dialog.StoreToRenderer(*this);
    // Points carry the transparency in their pens, 40 per cent giving alpha 153; ribbons apply it
    // in drawRibbon instead.
    const int alpha = static_cast<int>(std::lround(255 * (1.0 - std::clamp(Transparency, 0, 100) / 100.0)));
    for (ChartPointSeries* s : CurveSeries)
        if (DisplayKind == 1) {
            QPen pen = s->pen();
            QColor c = pen.color();
            c.setAlpha(alpha);
            pen.setColor(c);
            s->setPen(pen);
        }
    BuildTexture();
    ChartRepaint::requestReplot(&chart_);
}

// Row i of the buttons and check boxes belongs to entry i of RibbonColors and ColorUsed, so the
// order of the captions must match those arrays. Widgets made without a parent get one when added
// to a layout.
Tgrsetfr::Tgrsetfr(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Tgrsetfr"));
    setWindowTitle(QStringLiteral("Settings"));
    auto* layout = new QVBoxLayout(this);
    auto* pages = new QTabWidget;
    auto* page = new QWidget;
    pages->addTab(page, QStringLiteral("Graphics"));
    layout->addWidget(pages);
    auto* grid = new QGridLayout(page);
    const char* captions[6] = {"       Min color",    "       1/2 color", "       Middle color",
                               "       Middle color", "       2/3 color", "        Max color"};
    for (int i = 0; i < 6; ++i) {
        ColorChecks[static_cast<std::size_t>(i)] = new QCheckBox(QLatin1String(captions[i]));
        ColorButtons[static_cast<std::size_t>(i)] = new ColorButton;
        grid->addWidget(ColorButtons[static_cast<std::size_t>(i)], i, 0);
        grid->addWidget(ColorChecks[static_cast<std::size_t>(i)], i, 1);
    }
    auto edit = [&](const char* caption, int row) {
        auto* e = new QLineEdit;
        grid->addWidget(new QLabel(QLatin1String(caption)), row, 2);
        grid->addWidget(e, row, 3);
        return e;
    };
    MinEdit = edit("  Min value", 0);
    MaxEdit = edit("  Max value", 1);
    OriginEdit = edit("  Origin", 2);
    ScaleEdit = edit("  Scale", 3);
    TransparencySpin = new QSpinBox;
    TransparencySpin->setRange(0, 100);
    grid->addWidget(new QLabel(QStringLiteral("  Transparency")), 4, 2);
    grid->addWidget(TransparencySpin, 4, 3);
    SecondButton = new ColorButton;
    grid->addWidget(new QLabel(QStringLiteral("  Second graph")), 5, 2);
    grid->addWidget(SecondButton, 5, 3);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    // Close has the reject role, so without this connection the button would not close the dialog.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void Tgrsetfr::LoadFromRenderer(const setting& r) {
    for (std::size_t i = 0; i < 6; ++i) {
        ColorButtons[i]->setColor(r.RibbonColors[i]);
        ColorChecks[i]->setChecked(r.ColorUsed[i]);
    }
    MinEdit->setText(qtext(FloatToTextDigits(r.MinValue, 0, 1)));
    MaxEdit->setText(qtext(FloatToTextDigits(r.MaxValue, 0, 1)));
    OriginEdit->setText(qtext(FloatToTextDigits(r.Origin, 0, 1)));
    ScaleEdit->setText(qtext(FloatToTextDigits(r.RibbonScale, 0, 1)));
    TransparencySpin->setValue(r.Transparency);
    SecondButton->setColor(r.SecondColor);
}

// Colours, transparency and the second colour are taken as they are; only the typed numbers are
// checked. Min 0, origin 0 and max 5 would be refused together, leaving the three old values.
void Tgrsetfr::StoreToRenderer(setting& r) const {
    for (std::size_t i = 0; i < 6; ++i) {
        r.RibbonColors[i] = ColorButtons[i]->color();
        r.ColorUsed[i] = ColorChecks[i]->isChecked();
    }
    auto read = [](const QLineEdit* e) { return TextToFloatChecked(e->text().toStdString(), false, 0, 0); };
    const double low = read(MinEdit), high = read(MaxEdit), origin = read(OriginEdit), scale = read(ScaleEdit);
    // The texture coordinate divides by max - origin and origin - min.
    if (!isNoValue(low) && !isNoValue(high) && !isNoValue(origin) && RibbonValuesUsable(low, origin, high)) {
        r.MinValue = low;
        r.MaxValue = high;
        r.Origin = origin;
    }
    // Independent of the three values above, so a new scale is taken even when they are refused.
    if (!isNoValue(scale) && std::isfinite(scale)) r.RibbonScale = scale;
    r.Transparency = TransparencySpin->value();
    r.SecondColor = SecondButton->color();
}

} // namespace qv
