/*
 * Shows scattered x, y, value points as a contoured or smoothly coloured section on a chart, and
 * in its other display modes hosts ribbon pictures or two sets of curves. Rebuild renews data_ and
 * the point series; Redraw then fits the axes and draws the contours into Image and, in smooth
 * mode, an OpenGL picture, which ImageTool places on the axes. AfterDraw paints the colour bar and
 * isoline labels over the result. ApplyDisplayMode sets the flags that mouse, wheel and resize
 * handling consult. The redrawing_ flag keeps one update from starting another.
 */
#include "charts/ui/pseudo_section_2d.h"

#include "charts/color_bar_layout.h"
#include "charts/ui/chart_axis_ticker.h"
#include "charts/ui/chart_hooks.h"
#include "charts/ui/chart_image_item.h"
#include "charts/ui/chart_point_series.h"
#include "charts/ui/legend_scroll_bar.h"
#include "charts/ui/pseudo_section_commands.h"
#include "charts/ui/pseudo_section_image.h"
#include "charts/ui/ribbon_renderer.h"
#include "common/atomic_file.h"
#include "charts/ui/qt_color.h"
#include "charts/text_file.h"
#include "charts/ui/tagged_text.h"
#include "core/number_text.h"
#include "platform/file_names.h"

#include <QToolTip>

#include <GL/gl.h>

#include <cmath>
#include <set>
#include <utility>

namespace qv {

namespace {

// A smooth picture larger than this is rendered smaller and stretched: zooming far into a section
// must not ask for a framebuffer beyond what OpenGL implementations give.
constexpr int MaxSmoothSide = 4096;

// A caption's position in this list is the number handed to PopupCommand, so inserting or
// reordering entries changes which command each one runs.
const char* const PopupCaptions[] = {"Log data scale", "Smooth mode",   "Display grid point", "Display ColorBar",
                                     "Setup",          "Print preview", "Save picture",       "Save XYZ file",
                                     "X:Y=1:1",        "Load background", "Load bingmap",     "Remove background",
                                     "Draw in Surfer", "Copy BG from model", "Export to kml file"};

QString qtext(const std::string& s) { return QString::fromStdString(s); }

// The data fill the axes from 3 % to 97 % of their length, leaving a narrow border inside the
// plot frame.
QCPRange withAxisBorders(const QCPRange& r, bool logarithmic) {
    // The data take 94 % of the axis and each border 3 %, so a border is 3/94 of the data range. A
    // range of 0..94 becomes -3..97, which puts 0 at 3 % and 94 at 97 % of the new length.
    constexpr double border = 3.0 / 94.0;
    if (logarithmic && r.lower > 0.0) {
        // On a logarithmic axis equal distances are equal ratios, so the border is a factor
        // instead of a difference. For 1..10000 it is about 1.34, giving roughly 0.75..13400. A
        // lower end of 0 or less has no ratio and takes the linear way below.
        const double f = std::pow(r.upper / r.lower, border);
        return QCPRange(r.lower / f, r.upper * f);
    }
    const double pad = (r.upper - r.lower) * border;
    return QCPRange(r.lower - pad, r.upper + pad);
}

} // namespace

// The series, tools and font are created before SetDefaults and ApplyDisplayMode run at the end,
// because those two already use the margins, the series, ImageTool and LegendBar.
TPseudoSection2d::TPseudoSection2d(QWidget* parent) : QCustomPlot(parent) {
    setBackground(Qt::white);
    LegendBar = new LegendScrollBar(*this);
    ExtentSeries = ChartPointSeries::extentSeries(xAxis, yAxis);
    ImageTool = new ChartImageItem(xAxis, yAxis);
    // The item gets a pointer to Image, so contours drawn into that member later show without
    // handing the picture over again.
    ImageTool->picture = &Image;
    ImageTool->resized = [this](const QRect& r) { ImageResized(r); };

    PointSeries = new ChartPointSeries(xAxis, yAxis);
    PointSeries->pointer = ChartPointSeries::Pointer::Circle;
    PointSeries->pointerSize = 2;
    PointSeries->removeFromLegend();
    StationSeries = new ChartPointSeries(xAxis, yAxis);
    StationSeries->pointer = ChartPointSeries::Pointer::DiagonalCross;
    StationSeries->pointerSize = 5;
    StationSeries->removeFromLegend();
    MarkSeries = new ChartPointSeries(xAxis, yAxis);
    MarkSeries->pointer = ChartPointSeries::Pointer::Circle;
    MarkSeries->pointerSize = 4;
    MarkSeries->setPen(QPen(QColor(0, 255, 0), 0));
    MarkSeries->removeFromLegend();

    PopupMenu = new QMenu(this);
    Commands = new PseudoSectionCommands(*this);
    Ribbon = new setting(*this);
    for (int i = 0; i < static_cast<int>(std::size(PopupCaptions)); ++i) {
        QAction* a = PopupMenu->addAction(QString::fromLatin1(PopupCaptions[i]));
        connect(a, &QAction::triggered, this, [this, i] { PopupCommand(i); });
    }

    afterDrawHook_ = new ChartDrawHook(this, QStringLiteral("afterdraw"));
    // The hook stays installed in all modes, and the flag set by ApplyDisplayMode decides whether
    // it paints.
    afterDrawHook_->paint = [this](QCPPainter* p) {
        if (afterDrawEnabled_) AfterDraw(p);
    };

    ColorBarFont = QFont(QStringLiteral("Small Fonts"));
    // 7 points at 96 pixels per inch are 9.33 pixels, rounded to 9.
    ColorBarFont.setPixelSize(static_cast<int>(std::lround(7 * 96.0 / 72.0)));

    legend->setVisible(false);
    installLegendSwitch(this, nullptr);
    QFont legendFont(QStringLiteral("Small Fonts"));
    legendFont.setPixelSize(8);
    legend->setFont(legendFont);
    for (QCPAxis* axis : {xAxis, yAxis}) {
        applySectionAxisLook(axis);
        // A new scale moves the drawing coordinates; ranges alone only move the image.
        connect(axis, &QCPAxis::scaleTypeChanged, this, [this] {
            // setAxisScale raises redrawing_ while it changes the scale and redraws once itself
            // afterwards, so the signal must not redraw halfway through.
            if (!redrawing_) Redraw();
        });
    }
    yAxis->setRangeReversed(true);
    setInteractions(QCP::iRangeZoom | QCP::iRangeDrag);

    // Each mouse move restarts this timer, so the tip appears only after the mouse has rested for
    // 300 milliseconds.
    tipTimer_.setSingleShot(true);
    tipTimer_.setInterval(300);
    connect(&tipTimer_, &QTimer::timeout, this, [this] {
        const QString tip = GetTipText(tipPos_);
        if (!tip.isEmpty()) QToolTip::showText(mapToGlobal(tipPos_), tip, this);
    });
    // Without tracking, Qt sends move events only while a button is held, and neither the cursor
    // readout nor the tips would follow the mouse.
    setMouseTracking(true);

    SetDefaults();
    data_.DisplayMode = 0;
    ApplyDisplayMode();
}

// This body runs before the QCustomPlot destructor deletes the plottables, so the release callback
// still finds the chart's series in place.
TPseudoSection2d::~TPseudoSection2d() {
    if (RibbonRelease) RibbonRelease();
    Smooth.ReleaseSmoothContext();
}

void TPseudoSection2d::SetDefaults() {
    data_.SetDefaults();
    applyMargins();
}

void TPseudoSection2d::applyMargins() {
    // Automatic margins would be computed from the axis labels and override the ones set on the
    // next line.
    axisRect()->setAutoMargins(QCP::msNone);
    axisRect()->setMargins(QMargins(data_.Margins.left, data_.Margins.top, data_.Margins.right, data_.Margins.bottom));
}

bool TPseudoSection2d::SetSettingsText(std::string_view line) {
    // A refused line returns before the margins and the point visibility are applied to the chart.
    if (!data_.SetSettingsText(line)) return false;
    applyMargins();
    PointSeries->setVisible(data_.PointSeriesActive);
    return true;
}

AxisTransform TPseudoSection2d::xTransform() const { return chartTicker(xAxis).Transform; }
AxisTransform TPseudoSection2d::yTransform() const { return chartTicker(yAxis).Transform; }

// Changes the transform under the redrawing_ flag, so the axis signal does not redraw while the
// point series still hold coordinates of the old scale. The series are then refilled and a single
// Redraw follows.
void TPseudoSection2d::setAxisScale(QCPAxis* axis, const AxisTransform& transform) {
    redrawing_ = true;
    setAxisTransform(axis, transform);
    redrawing_ = false;
    // The point series hold axis coordinates, which a symlog axis transforms.
    refillPointSeries(false);
    Redraw();
}

void TPseudoSection2d::refillPointSeries(bool recolour) {
    PointSeries->clear();
    // Vertices are numbered from 1 and PointCount is one past the last, so vertex i becomes point
    // i - 1 of the series. GetTipText and the label update in Rebuild rely on this offset.
    for (int i = 1; i < data_.PointCount; ++i) {
        const dVertex3d& p = data_.PointList[static_cast<std::size_t>(i)];
        PointSeries->addPoint(axisCoordinate(xAxis, p.OrigX), axisCoordinate(yAxis, p.OrigY), qtext(p.Text),
                              recolour && data_.ColorByValue ? toQColor(data_.PointColor(i)) : QColor());
    }
}

// Renews the section data and brings the point series in line with them, without redrawing the
// chart. On failure the contour picture and the points are cleared, so nothing of the previous
// section stays on screen.
bool TPseudoSection2d::Rebuild(bool retriangulate) {
    HullTrimSettings trim;
    trim.plotWidth = axisRect()->width();
    trim.plotHeight = axisRect()->height();
    // Before the first layout the axis rectangle may have no extent; the size of the whole widget
    // then stands in for the hull trimming.
    if (std::abs(trim.plotWidth) < 1 || std::abs(trim.plotHeight) < 1) {
        trim.plotWidth = width();
        trim.plotHeight = height();
    }
    const bool ok = data_.Rebuild(retriangulate, trim);
    if (!ok) {
        Image.clear();
        PointSeries->clear();
        return false;
    }
    // The points are added anew after a triangulation, or when they are to be shown but the series
    // is still empty. Otherwise their places are unchanged and only the labels are renewed.
    if (retriangulate || (data_.PointSeriesActive && PointSeries->count() == 0)) {
        refillPointSeries(true);
    } else if (data_.PointSeriesActive) {
        for (int i = 1; i < data_.PointCount && i <= PointSeries->count(); ++i)
            PointSeries->point(i - 1).label = qtext(data_.PointList[static_cast<std::size_t>(i)].Text);
    }
    return true;
}

void TPseudoSection2d::ColorPoints() {
    // Without colouring by value there is nothing to do; with it, the call also switches the point
    // display on.
    if (!data_.ColorByValue) return;
    data_.PointSeriesActive = true;
    PointSeries->setVisible(true);
    refillPointSeries(true);
}

void TPseudoSection2d::freeModeSeries() {
    for (auto& set : CurveSets) {
        // removePlottable deletes the series, so the set is cleared right after the loop to leave
        // no dangling pointers for findCurve or the wheel.
        for (QCPAbstractPlottable* series : set) removePlottable(series);
        set.clear();
    }
    if (RibbonRelease) RibbonRelease();
}

// Puts the chart into the state of data_.DisplayMode. Modes 0 and 1 show the section, 2 and 3 call
// the ribbon callback with 0 and 1, and 4 works with the curve sets. Series of the previous mode
// are freed first, and the ribbon is prepared only after the axes, legend and visibilities are
// set. It does not redraw the section, so a caller has to do that.
void TPseudoSection2d::ApplyDisplayMode() {
    freeModeSeries();
    const int mode = data_.DisplayMode;
    const bool sectionMode = mode <= 1;
    // Mode 0 forces automatic axes; the other modes leave the flag as it was.
    if (mode == 0) AutomaticAxes = true;
    // Only mode 0 has its y axis growing downwards.
    yAxis->setRangeReversed(mode == 0);
    legend->setVisible(mode >= 2);
    LegendBar->setActive(mode >= 2 && mode <= 4);
    afterDrawEnabled_ = sectionMode;
    // These flags are tested by ImageResized, mousePressEvent and ChartMouseWheel, which do
    // nothing of their own in a mode whose flag is off.
    resizeHandler_ = sectionMode || mode == 2;
    clickHandler_ = sectionMode || mode == 4;
    wheelHandlers_ = mode == 1 || mode == 4;
    if (BackgroundTool) BackgroundTool->setVisible(mode == 1 || mode == 2 || mode == 3);
    switch (mode) {
    case 0:
        xAxis->setLabel(QStringLiteral("dst"));
        yAxis->setLabel(QStringLiteral("sp"));
        break;
    case 1:
    case 2:
    case 3:
        xAxis->setLabel(QStringLiteral("X"));
        yAxis->setLabel(QStringLiteral("Y"));
        break;
    default:
        xAxis->setLabel(QString());
        yAxis->setLabel(QString());
        break;
    }
    if (sectionMode) ExtentSeries->clear();
    if (mode >= 2) PointSeries->clear();
    if (mode == 4) ExtentSeries->clear();
    ImageTool->setVisible(sectionMode || mode == 2);
    if ((mode == 2 || mode == 3) && RibbonPrepare) RibbonPrepare(mode == 2 ? 0 : 1);
    setImageTransparency();
}

void TPseudoSection2d::setImageTransparency() {
    // A background counts only if it is visible and its current kind, bitmap or drawn picture, has
    // content. The section is then drawn with a transparency of 50 so that both can be seen;
    // otherwise it is opaque.
    const bool background = BackgroundTool && BackgroundTool->visible() &&
                            (BackgroundTool->showBitmap ? !BackgroundTool->bitmap.isNull()
                                                        : BackgroundTool->picture && !BackgroundTool->picture->empty());
    ImageTool->transparency = background && data_.DisplayMode <= 1 ? 50 : 0;
}

QSize TPseudoSection2d::smoothSize(const QRect& rect) const {
    // Each side is limited on its own, so a 10000 x 600 picture is rendered at 4096 x 600 and
    // stretched in width only. The lower bound of 1 keeps a collapsed rectangle from asking for an
    // empty framebuffer.
    return QSize(std::clamp(std::abs(rect.width()), 1, MaxSmoothSide), std::clamp(std::abs(rect.height()), 1, MaxSmoothSide));
}

// Draws the section anew for modes 0 and 1. The order matters: the data extent sets the axis
// ranges, the layout settles the plot rectangle, equal scaling may change the ranges again, and
// only then are pixel sizes right for the smooth picture. Nested calls return at once through
// redrawing_, so every way out has to lower the flag again.
void TPseudoSection2d::Redraw() {
    if (redrawing_) return;
    redrawing_ = true;
    setImageTransparency();
    if (data_.DisplayMode > 1) {
        redrawing_ = false;
        return;
    }
    // PointCount is one more than the number of vertices, so below 3 there is at most one point
    // and nothing to contour. Both pictures are emptied so that an old section does not remain.
    if (data_.PointCount < 3) {
        Image.clear();
        ImageTool->bitmap = QImage();
        ImageTool->showBitmap = false;
        redrawing_ = false;
        ChartRepaint::requestReplot(this);
        return;
    }
    if (ImageTool->visible()) {
        double x0, y0, x1, y1;
        data_.GetDataExtent(x0, y0, x1, y1);
        ExtentSeries->clear();
        // Two opposite corners are enough for this series to yield the range of the whole section
        // when the axes are fitted below.
        ExtentSeries->addPoint(axisCoordinate(xAxis, x0), axisCoordinate(yAxis, y0));
        ExtentSeries->addPoint(axisCoordinate(xAxis, x1), axisCoordinate(yAxis, y1));
        ImageTool->corner1->setCoords(axisCoordinate(xAxis, x0), axisCoordinate(yAxis, y0));
        ImageTool->corner2->setCoords(axisCoordinate(xAxis, x1), axisCoordinate(yAxis, y1));
        if (AutomaticAxes) {
            bool found = false;
            // On a logarithmic axis only positive coordinates may count towards the range, since
            // zero and negative values have no place on it.
            const QCP::SignDomain xd = xAxis->scaleType() == QCPAxis::stLogarithmic ? QCP::sdPositive : QCP::sdBoth;
            const QCP::SignDomain yd = yAxis->scaleType() == QCPAxis::stLogarithmic ? QCP::sdPositive : QCP::sdBoth;
            const QCPRange kr = ExtentSeries->getKeyRange(found, xd);
            if (found) xAxis->setRange(withAxisBorders(kr, xd == QCP::sdPositive));
            const QCPRange vr = ExtentSeries->getValueRange(found, yd);
            if (found) yAxis->setRange(withAxisBorders(vr, yd == QCP::sdPositive));
        }
        // The pixel positions used from here on depend on the axis rectangle, which is brought up
        // to date by laying out now instead of at the next repaint.
        updateLayout();
        if (EqualScale) applyEqualScale(xAxis, yAxis);

        data_.UpdateDrawingCoordinates(xTransform(), yTransform());
        data_.UpdateDrawScale();
        if (data_.SmoothMode) {
            const QRect rect = ImageTool->pixelRect();
            const QSize size = smoothSize(rect);
            // The OpenGL context is made anew only when the size differs; otherwise the existing
            // one is used again.
            if (Smooth.width() != size.width() || Smooth.height() != size.height()) Smooth.CreateSmoothContext(size.width(), size.height());
            RenderSmoothImage();
        }
        // The contours are drawn in smooth mode too, because PlaceIsolineLabels finds its places
        // by painting Image, whichever picture is on screen.
        data_.DrawContours(Image);
        // An empty rectangle makes PlaceIsolineLabels place the labels again. It compares only the
        // picture's rectangle and would otherwise keep labels of the old contours.
        labelCache_ = QRect();
        ImageTool->picture = &Image;
        ImageTool->showBitmap = data_.SmoothMode;
    }
    redrawing_ = false;
    ChartRepaint::requestReplot(this);
}

// Called through ImageTool to keep the smooth picture as sharp as the screen. Shifting the picture
// at the same size changes nothing, going from 800 x 400 to 1200 x 600 renders it again, and once
// both sides are at the limit further zooming only stretches it.
void TPseudoSection2d::ImageResized(const QRect& rect) {
    if (!resizeHandler_ || data_.DisplayMode > 1 || !data_.SmoothMode || data_.PointCount < 3) return;
    const QSize size = smoothSize(rect);
    if (Smooth.width() == size.width() && Smooth.height() == size.height()) return;
    ResetSmoothImage();
}

void TPseudoSection2d::BuildPaletteTexture() {
    // The colour bar's gradient and the smooth point colours use the same 1024 colours.
    data_.FillPalette.Table = data_.FillPalette.GetColorTable(1023);
    // The table is also stored in FillPalette, where DrawColorBar reads it in smooth mode, so the
    // bar and the picture agree.
    Smooth.BuildPaletteTexture(data_.FillPalette.Table);
}

void TPseudoSection2d::ResetSmoothImage() {
    // With the texture gone, RenderSmoothImage finds none and builds it again from the palette.
    Smooth.freeTexture();
    const QSize size = smoothSize(ImageTool->pixelRect());
    Smooth.CreateSmoothContext(size.width(), size.height());
    RenderSmoothImage();
}

// Unlike RenderSmoothImage, which uses an existing texture again, this always rebuilds it, so a
// changed palette takes effect.
void TPseudoSection2d::RebuildSmoothImage() {
    const QSize size = smoothSize(ImageTool->pixelRect());
    Smooth.CreateSmoothContext(size.width(), size.height());
    BuildPaletteTexture();
    RenderSmoothImage();
}

void TPseudoSection2d::RenderSmoothImage() {
    // Without a context or enough points the previous bitmap is left as it is.
    if (!Smooth.hasContext() || data_.PointCount < 3) return;
    if (!Smooth.hasTexture()) BuildPaletteTexture();
    const QRect rect = ImageTool->pixelRect();
    const int w = Smooth.width(), h = Smooth.height();
    // The triangles are drawn at the size of the framebuffer, which can be smaller than the
    // on-screen rectangle, so both are passed on.
    const QImage picture = Smooth.RenderSmoothImage([&] { drawSmoothTriangles(rect, w, h); });
    ImageTool->bitmap = ChartImageItem::withTransparentColor(picture);
}

void TPseudoSection2d::drawSmoothTriangles(const QRect& rect, int w, int h) {
    // Scales screen pixels to framebuffer pixels. A picture 8192 pixels wide rendered at 4096
    // gives 0.5, so a vertex 1000 pixels from the left edge is drawn at 500. An empty or reversed
    // side uses 1.
    const double sx = rect.width() > 0 ? static_cast<double>(w) / rect.width() : 1.0;
    const double sy = rect.height() > 0 ? static_cast<double>(h) / rect.height() : 1.0;
    // Pixel positions inside the picture, through the axes (which apply their own scales).
    std::vector<float> px(static_cast<std::size_t>(data_.PointCount) * 2);
    std::vector<float> tex(static_cast<std::size_t>(data_.PointCount));
    for (int i = 1; i < data_.PointCount; ++i) {
        const dVertex3d& p = data_.PointList[static_cast<std::size_t>(i)];
        px[2 * i] = static_cast<float>((xAxis->coordToPixel(axisCoordinate(xAxis, p.OrigX)) - rect.left()) * sx);
        px[2 * i + 1] = static_cast<float>((yAxis->coordToPixel(axisCoordinate(yAxis, p.OrigY)) - rect.top()) * sy);
        // Each value becomes a position along the one-dimensional palette texture. OpenGL
        // interpolates that position across a triangle, so colours between vertices come from the
        // palette and not from mixing the corner colours.
        tex[i] = static_cast<float>(data_.ValueToTexCoord(p.Value));
    }
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glNormal3f(0.0f, 0.0f, -1.0f);
    glBegin(GL_TRIANGLES);
    // Triangles also count from 1, but TriangleCount is itself the last index, unlike PointCount.
    for (int k = 1; k <= data_.TriangleCount; ++k) {
        const Triangle& t = data_.tri(k);
        if (t.Removed) continue;
        for (int v = 0; v < 3; ++v) {
            const auto i = static_cast<std::size_t>(t.P[v]);
            glTexCoord1f(tex[i]);
            glVertex2f(px[2 * i], px[2 * i + 1]);
        }
    }
    glEnd();
}

void TPseudoSection2d::AfterDraw(QPainter* painter) {
    if (data_.DisplayMode > 1 || data_.PointCount < 3) return;
    setImageTransparency();
    const QRect r = axisRect()->rect();
    // The bar stands 10 pixels to the right of the plot, is 15 pixels wide and as tall as the
    // plot, so the right margin has to leave room for it and its labels.
    if (data_.ShowColorBar)
        DrawColorBar(r.right() + 10, r.top(), painter, QString::fromStdString(data_.ColorBarTitle), ColorBarFont, r.height(), 15);
    if (data_.ShowLabels && data_.ShowIsolines) PlaceIsolineLabels(painter);
}

QFont TPseudoSection2d::labelFont() {
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(8); // 6 points at 96 pixels per inch
    return font;
}

// Places the isoline labels by looking at the contours as painted: the visible part is drawn into
// an off-screen bitmap, its pixels are classified by isoline colour, and labels are fitted into
// the resulting grid. That is costly, so the result is kept until the picture's rectangle changes
// or Redraw resets labelCache_; other repaints only draw the stored labels.
void TPseudoSection2d::PlaceIsolineLabels(QPainter* painter) {
    const QRect image = ImageTool->pixelRect();
    if (image != labelCache_) {
        Labels.clear();
        labelCache_ = image;
        const QRect plot = axisRect()->rect();
        // Only the overlap of picture and plot area is searched, so no label lands on a part that
        // has been zoomed out of view.
        const int x0 = std::max(image.left(), plot.left()), x1 = std::min(image.right(), plot.right());
        const int y0 = std::max(image.top(), plot.top()), y1 = std::min(image.bottom(), plot.bottom());
        labelArea_ = QRect(QPoint(x0, y0), QPoint(x1, y1));
        const int w = std::abs(x1 - x0) + 1, h = std::abs(y1 - y0) + 1;
        // If the two do not overlap, the right edge is not beyond the left one. Such an area, or
        // one of 10 pixels or less either way, gets no labels.
        if (x1 > x0 && y1 > y0 && w > 10 && h > 10) {
            // The contour picture one bitmap pixel per screen pixel, classified by the colours of
            // the labelled isolines.
            QImage bitmap(w, h, QImage::Format_RGB32);
            bitmap.fill(Qt::white);
            {
                // The painter lives in its own block so that it has finished with the bitmap
                // before the pixels are read.
                QPainter p(&bitmap);
                // Antialiasing would blend an isoline with its surroundings into colours that
                // belong to no isoline and spoil the classification.
                p.setRenderHint(QPainter::Antialiasing, false);
                // Moves the visible corner to the bitmap's origin, so label places found in the
                // grid are relative to labelArea_.
                const QPointF shift(-x0, -y0);
                ChartImageItem::paintPicture(&p, Image, ImageTool->corner1->pixelPosition() + shift,
                                             ImageTool->corner2->pixelPosition() + shift, true, true);
            }
            std::vector<TColor> pixels(static_cast<std::size_t>(w) * h);
            for (int row = 0; row < h; ++row) {
                const auto* line = reinterpret_cast<const QRgb*>(bitmap.constScanLine(row));
                for (int col = 0; col < w; ++col)
                    pixels[static_cast<std::size_t>(row) * w + col] = rgbColor(qRed(line[col]), qGreen(line[col]), qBlue(line[col]));
            }
            const std::vector<LabelText> texts = BuildLabelTexts(data_.Levels, data_.ShowLine, data_.LogScale, data_.ValueScale, data_.LineColors);
            LabelClassGrid grid = ClassifyLabelPixels(pixels, w, h, texts);
            const QFontMetrics fm(labelFont());
            std::vector<LabelSize> sizes;
            for (const LabelText& t : texts) {
                const QString caption = qtext(t.caption);
                // Half as much again as the text needs is asked for, which leaves space around a
                // label: a caption of 20 x 10 pixels claims 30 x 15.
                sizes.push_back({static_cast<int>(roundHalfEven(1.5 * fm.horizontalAdvance(caption))),
                                 static_cast<int>(roundHalfEven(1.5 * fm.height()))});
            }
            Labels = PlaceLabelsOnGrid(grid, texts, sizes);
        }
    }
    DrawIsolineLabels(painter);
}

// Paints the stored labels as white ovals with the caption inside and the outline in the isoline's
// colour. The same font as for the placing is used, so the measured sizes hold.
void TPseudoSection2d::DrawIsolineLabels(QPainter* painter) {
    if (Labels.empty()) return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    const QFont font = labelFont();
    const QFontMetrics fm(font);
    const int c1 = fm.horizontalAdvance(QLatin1Char('1'));
    for (const tmet& label : Labels) {
        // Stored places are relative to the searched area and are turned back into widget pixels
        // here.
        const int x = label.LabelX + labelArea_.left(), y = label.LabelY + labelArea_.top();
        const QString caption = qtext(label.Caption);
        const int tw = fm.horizontalAdvance(caption), th = fm.height();
        painter->setPen(QPen(toQColor(label.Color), 0));
        painter->setBrush(Qt::white);
        painter->setFont(font);
        if (!label.Vertical) {
            // Half the caption plus the width of one digit gives the half width: a caption of 20
            // pixels and a digit of 5 make 15 pixels to each side of the centre.
            const int g = c1 + tw / 2, u = th / 2;
            // The corner radii equal the half sizes, so the rounded rectangle comes out
            // practically as an ellipse.
            painter->drawRoundedRect(QRect(QPoint(x - g, y - u), QPoint(x + g, y + u)), g, u, Qt::AbsoluteSize);
            painter->setPen(Qt::black);
            painter->drawText(QRect(x - g, y - u, 2 * g, 2 * u), Qt::AlignCenter, caption);
        } else {
            // For a label along a steep isoline the two half sizes change places.
            const int t = th / 2, m = c1 + tw / 2;
            painter->drawRoundedRect(QRect(QPoint(x - t, y - m), QPoint(x + t, y + m)), t, m, Qt::AbsoluteSize);
            // The text is turned to read upwards about the label's centre. The inner save and
            // restore undo this before the next label is placed.
            painter->save();
            painter->translate(x, y);
            painter->rotate(-90);
            painter->setPen(Qt::black);
            painter->drawText(QRect(-m, -t, 2 * m, 2 * t), Qt::AlignCenter, caption);
            painter->restore();
        }
    }
    painter->restore();
}

PseudoSectionData& TPseudoSection2d::SharedImageSection() {
    // Hidden section that draws point sets as grey pictures; kept for the whole run.
    static PseudoSectionData shared;
    // All charts get the same object, so settings and data left by one use are still there for the
    // next.
    return shared;
}

void TPseudoSection2d::EnsureBackgroundTool() {
    // The tool is made on first need and then kept, so pointers to it stay valid across later
    // calls.
    if (BackgroundTool) return;
    BackgroundSeries = ChartPointSeries::extentSeries(xAxis, yAxis);
    BackgroundTool = new ChartImageItem(xAxis, yAxis);
    // Drawn first, under the contour image.
    if (!layer(QStringLiteral("background-image")))
        addLayer(QStringLiteral("background-image"), layer(QStringLiteral("main")), QCustomPlot::limBelow);
    BackgroundTool->setLayer(QStringLiteral("background-image"));
    // As with Image, the item only points to this member, which must therefore live as long as the
    // chart's item.
    BackgroundTool->picture = &BackgroundImage;
}

void TPseudoSection2d::ShowPointsAsBackground(const ar3d& points) {
    // Sets of six points or fewer are ignored without a message, and any earlier background stays.
    if (points.size() <= 6) return;
    // A grey picture: white at the lowest value, black at the highest, no isolines.
    ShowPseudoSectionImage(*this, points, [](PseudoSectionData& section) {
        section.LevelCount = 16;
        section.CustomLevels = false;
        section.ShowIsolines = false;
        section.FillPalette.Colors = {0xFFFFFF, 0};
        section.FillPalette.Positions = {0, 100};
        section.FillPalette.BuildTable();
        section.LogScale = false;
    });
    // The background may have content only now, so the section over it has to become translucent.
    setImageTransparency();
    ChartRepaint::requestReplot(this);
}

// Paints bands or a gradient, then ticks, labels, an optional title and the frame. LayoutColorBar
// has worked out the places beforehand, and the frame comes last so that the colours do not cover
// it.
void TPseudoSection2d::DrawColorBar(int x, int y, QPainter* painter, const QString& title, const QFont& font,
                                    int height, int width) {
    if (data_.LineColors.empty() || data_.FillColors.empty()) return;
    painter->save();
    painter->setFont(font);
    const QFontMetrics fm(font);
    const int e = std::abs(fm.height());
    const ColorBarLayout bar = LayoutColorBar(x, y, height, data_.Levels, data_.FillColors, data_.LineColors, data_.ValueScale, e);
    painter->setPen(Qt::NoPen);
    if (!data_.SmoothMode) {
        for (const auto& band : bar.bands) {
            painter->setBrush(toQColor(band.color));
            // Both edges are rounded down and both rows are painted, so a band from 10.6 to 20.3
            // fills rows 10 to 20. A neighbour starting at 20.3 begins on row 20 again, which
            // leaves no gap between them.
            const int top = static_cast<int>(std::floor(band.top)), bottom = static_cast<int>(std::floor(band.bottom));
            painter->drawRect(QRect(x, top, width, bottom - top + 1));
        }
    } else if (!data_.FillPalette.Table.empty()) {
        // A continuous gradient: row j takes the palette colour at its height in the bar.
        const double last = static_cast<double>(data_.FillPalette.Table.size() - 1);
        for (int j = y; j < y + height; ++j) {
            // The top row takes the last colour. With 1024 colours and a height of 200, row 0 uses
            // index 1023, row 100 uses 512 and row 199 uses 5. The clamp keeps the index inside
            // the table.
            const double idx = std::clamp(last - last * (j - y) / height, 0.0, last);
            painter->setPen(toQColor(data_.FillPalette.Table[static_cast<std::size_t>(roundHalfEven(idx))]));
            painter->drawLine(x, j, x + width - 1, j);
        }
    }
    for (const auto& tick : bar.ticks) {
        painter->setPen(toQColor(tick.color));
        painter->drawLine(x + width, tick.y, x + width + 3, tick.y);
    }
    painter->setPen(Qt::black);
    // drawText places text by its baseline, so the ascent is added to the top given by the layout.
    for (const auto& label : bar.labels) painter->drawText(QPoint(label.x, label.y + fm.ascent()), qtext(label.text));
    if (!title.isEmpty()) {
        QFont larger = font;
        // pixelSize is -1 for a font set in points, and 12 pixels are used then.
        larger.setPixelSize(font.pixelSize() > 0 ? font.pixelSize() + 3 : 12);
        const QFontMetrics lm(larger);
        // Titles carry font tags (the Greek letter of the quantity, a smaller unit).
        DrawTaggedText(painter, QPoint(x, static_cast<int>(roundHalfEven(y - lm.height() - 3.0))),
                       ParseTaggedText(title, larger));
    }
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(Qt::black, 0));
    painter->drawRect(QRect(x, y, width, height));
    painter->restore();
}

void TPseudoSection2d::ChartMouseMove(const QPoint& pos) {
    if (!hasFocus()) setFocus();
    lastMousePos_ = pos;
    // pixelToCoord gives an axis coordinate, and the inverse transform leads back to the data
    // value. A logarithmic axis holds data values directly, so the two tests below replace the
    // result for it.
    CursorX = xTransform().invert(xAxis->pixelToCoord(pos.x()));
    CursorY = yTransform().invert(yAxis->pixelToCoord(pos.y()));
    if (xAxis->scaleType() == QCPAxis::stLogarithmic) CursorX = xAxis->pixelToCoord(pos.x());
    if (yAxis->scaleType() == QCPAxis::stLogarithmic) CursorY = yAxis->pixelToCoord(pos.y());
    const QRect r = axisRect()->rect();
    // The previous area is passed in along with the position, so the result can depend on where
    // the cursor was before.
    CursorArea = CursorAreaOf(pos.x(), pos.y(), r.left(), r.top(), r.right(), r.bottom(), CursorArea);
    const double shownY = chartTicker(yAxis).labelValue(yAxis->scaleType() == QCPAxis::stLogarithmic ? CursorY
                                                                                                     : axisCoordinate(yAxis, CursorY));
    CursorText = qtext(FloatToTextDigits(CursorX, 0, 1)) + QLatin1Char(' ') + qtext(FloatToTextDigits(shownY, 0, 1));
    RefreshCursorValueText();
    // Told only once both texts are taken, so the readout shows this position's value.
    if (OnCursorMove) OnCursorMove();
}

// Works from the remembered mouse position, so it can be called without a mouse event to renew the
// text. In modes 2 and above, or with the mouse at the very top or off to the left, the text is
// just cleared.
void TPseudoSection2d::RefreshCursorValueText() {
    const QPoint pos = lastMousePos_;
    CursorValueText.clear();
    if (data_.DisplayMode <= 1 && pos.x() >= 0 && pos.y() > 0) {
        // Drawing units per pixel along each axis, for the reach of an isoline.
        const AxisTransform tx = xTransform(), ty = yTransform();
        auto drawingX = [&](double px) {
            const double c = xAxis->pixelToCoord(px);
            // A symlog axis already holds transformed coordinates, and transforming them again
            // would give a wrong place; other kinds are transformed here.
            return tx.kind == AxisTransform::Kind::SymLog ? c : tx.apply(c);
        };
        auto drawingY = [&](double py) {
            const double c = yAxis->pixelToCoord(py);
            return ty.kind == AxisTransform::Kind::SymLog ? c : ty.apply(c);
        };
        const double dx = drawingX(pos.x()), dy = drawingY(pos.y());
        // The distance to the next pixel is the size of one pixel in drawing units. It is measured
        // at the cursor because it varies along a transformed axis.
        CursorValueText = qtext(data_.CursorValueTextAt(dx, dy, std::fabs(drawingX(pos.x() + 1) - dx),
                                                        std::fabs(drawingY(pos.y() + 1) - dy)));
    }
}

bool TPseudoSection2d::PopupAtCursor(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, const QPoint& pos) {
    // Shift with the right button is left alone, because clickCurve uses it to open the curve
    // setup.
    if (button != Qt::RightButton || (modifiers & Qt::ShiftModifier)) return false;
    return ShowPopupMenu(pos);
}

// Records which point was clicked and tells the listener. The keys are reset to -1 first, so a
// click that matches nothing cannot report the previous point, and ChartMouseUp uses them to
// decide whether to report the release.
void TPseudoSection2d::ClickSeries(ChartPointSeries* series, int index, Qt::MouseButton button,
                                   Qt::KeyboardModifiers modifiers) {
    curvePressed_ = false;
    ClickedKey1 = ClickedKey2 = -1;
    bool found = false;
    if (data_.DisplayMode <= 1 && series == PointSeries && index >= 0 && index < static_cast<int>(data_.PointKeys.size())) {
        ClickedKey1 = data_.PointKeys[static_cast<std::size_t>(index)][0];
        ClickedKey2 = data_.PointKeys[static_cast<std::size_t>(index)][1];
        found = true;
    } else if (data_.DisplayMode == 4) {
        int set = -1;
        found = findCurve(series, set) >= 0;
        // False means that the curve setup was asked for, which is not a point click.
        if (found && !clickCurve(series, index, button, modifiers)) return;
    }
    if (found && OnPointClick) OnPointClick();
}

void TPseudoSection2d::ChartMouseUp() {
    if (data_.DisplayMode == 4 && curvePressed_) {
        // The visibility was stored by clickCurve when the curve was pressed. Without that press
        // the property would be missing and read as false, hiding the curves, hence the test of
        // curvePressed_.
        for (auto& curves : CurveSets)
            for (ChartPointSeries* curve : curves) curve->setVisible(curve->property("qvRememberedVisible").toBool());
        setInteractions(frozenInteractions_);
        ChartRepaint::requestReplot(this);
    }
    curvePressed_ = false;
    if (ClickedKey1 >= 0 && OnPointRelease) OnPointRelease();
}

int TPseudoSection2d::findCurve(const QCPAbstractPlottable* series, int& set) const {
    // The set number is returned through the parameter and the place within it as the result; both
    // are -1 for a series in neither set.
    for (set = 0; set < 2; ++set)
        for (std::size_t k = 0; k < CurveSets[set].size(); ++k)
            if (CurveSets[set][k] == series) return static_cast<int>(k);
    set = -1;
    return -1;
}

// Handles a press on a curve and returns false only when it asked for the curve setup. Otherwise
// it takes the point's keys from the series and, for the left button, isolates the curve until
// ChartMouseUp restores the view.
bool TPseudoSection2d::clickCurve(ChartPointSeries* series, int index, Qt::MouseButton button,
                                  Qt::KeyboardModifiers modifiers) {
    int set = -1;
    const int k = findCurve(series, set);
    if (k < 0) return true;
    if ((modifiers & Qt::ShiftModifier) && button == Qt::RightButton) {
        if (OnCurveSetup) OnCurveSetup(set);
        return false;
    }
    auto tag = [&](const char* name) {
        const QVector<double> list = series->valueLists.value(QLatin1String(name));
        // A missing list is read as empty, so a series without tags, or an index outside them,
        // gives -1.
        return index >= 0 && index < list.size() ? static_cast<int>(roundHalfEven(list[index])) : -1;
    };
    ClickedKey1 = tag("Tag1");
    ClickedKey2 = tag("Tag2");
    if (button == Qt::LeftButton) {
        // Freeze the axes and show only the pressed curve (and its partner in the other set).
        frozenInteractions_ = interactions();
        setInteractions(QCP::Interactions());
        for (auto& curves : CurveSets) {
            for (std::size_t i = 0; i < curves.size(); ++i) {
                // The state is saved before it is overwritten on the next line, as ChartMouseUp
                // has no other record of it.
                curves[i]->setProperty("qvRememberedVisible", curves[i]->visible());
                curves[i]->setVisible(static_cast<int>(i) == k);
            }
        }
        curvePressed_ = true;
        LegendBar->setPosition(k);
        ChartRepaint::requestReplot(this);
    }
    return true;
}

// Moves the pattern of visible curves one place along the first set. With four curves of which the
// first two are visible, direction 1 leaves the second and third visible. False means nothing
// moved, because there are no curves or the pattern already touches that end.
bool TPseudoSection2d::shiftVisibleCurves(int direction) {
    auto& first = CurveSets[0];
    const int n = static_cast<int>(first.size());
    if (n == 0) return false;
    std::vector<bool> visible(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) visible[i] = first[i]->visible();
    if (direction > 0) {
        if (visible[n - 1]) return false;
        // Runs from the end so that each entry still reads its neighbour's old value.
        for (int i = n - 1; i > 0; --i) visible[i] = visible[i - 1];
        visible[0] = false;
    } else {
        if (visible[0]) return false;
        for (int i = 0; i + 1 < n; ++i) visible[i] = visible[i + 1];
        visible[n - 1] = false;
    }
    for (auto& curves : CurveSets)
        for (int i = 0; i < n && i < static_cast<int>(curves.size()); ++i) curves[i]->setVisible(visible[i]);
    ChartRepaint::requestReplot(this);
    return true;
}

int TPseudoSection2d::PointSize() const { return PointSeries->pointerSize; }

// Returns true when the step was used, and wheelEvent then withholds it from the chart's own
// zooming.
bool TPseudoSection2d::ChartMouseWheel(int steps) {
    if (!wheelHandlers_ || steps == 0) return false;
    if (data_.DisplayMode == 1 && data_.ColorByValue) {
        PointSeries->pointerSize = std::clamp(PointSeries->pointerSize + (steps > 0 ? 1 : -1), 2, 20);
        ChartRepaint::requestReplot(this);
        return true;
    }
    if (data_.DisplayMode == 4 && !CurveSets[0].empty() && legendHit(this, lastMousePos_)) {
        // Wheel down moves the visible curves on towards the last one.
        const int step = steps < 0 ? 1 : -1;
        // The legend scrolls only if the curves moved, which keeps both in step. The event counts
        // as used either way, so turning the wheel over the legend at the last curve does not
        // start zooming the axes.
        if (shiftVisibleCurves(step)) LegendBar->scrollBy(step);
        return true;
    }
    return false;
}

QString TPseudoSection2d::GetTipText(const QPoint& pos) const {
    // The section's points are tried first, then in mode 4 the visible curves, then stations and
    // marks; the first hit supplies the text. Hidden series are skipped.
    const int i = PointSeries->visible() ? PointSeries->pointAt(pos) : -1;
    if (i >= 0 && i + 1 < data_.PointCount) {
        const dVertex3d& p = data_.PointList[static_cast<std::size_t>(i) + 1];
        return qtext(FloatToTextDigits(p.OrigX, 1, 1) + " " + FloatToTextDigits(p.OrigY, 1, 1) + " " +
                     FloatToTextDigits(p.Value * data_.ValueScale, 1, 1));
    }
    if (data_.DisplayMode == 4)
        for (const auto& curves : CurveSets)
            for (ChartPointSeries* c : curves) {
                const int k = c->visible() ? c->pointAt(pos) : -1;
                if (k >= 0)
                    return c->name() + QLatin1Char(' ') +
                           qtext(FloatToTextDigits(c->point(k).x, 1, 1) + " " +
                                 FloatToTextDigits(c->point(k).y * data_.ValueScale, 1, 1));
            }
    for (ChartPointSeries* s : {StationSeries, MarkSeries}) {
        const int k = s->visible() ? s->pointAt(pos) : -1;
        if (k >= 0) return qtext(FloatToTextDigits(s->point(k).x, 1, 1) + " " + FloatToTextDigits(s->point(k).y, 1, 1));
    }
    return {};
}

// Reads one point per line, taking the first three numbers as x, y and value; lines with fewer,
// such as headings, are passed over. The result is an empty string on success and a message
// otherwise. The list is cleared at the start, so a failed read leaves it empty.
QString TPseudoSection2d::ReadPointFile(const QString& fileName, ar3d& points) {
    points.clear();
    const std::string path = nativeFileName(fileName);
    std::vector<std::uint8_t> bytes;
    if (const std::string why = readBoundedFile(path, bytes, MaxPointFileBytes); !why.empty())
        return QStringLiteral("The point file %1 cannot be read: %2.").arg(shownFileName(fileName), QString::fromStdString(why));
    std::set<std::pair<double, double>> seen; // the first value at an x y wins
    arofdoubleM numbers;
    forEachTextLine(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), [&](std::string_view line) {
        ParseDoubles(line, 0, numbers);
        // A place that is no number has none on the section (and no order among the places seen).
        if (numbers.size() < 3 || !std::isfinite(numbers[0]) || !std::isfinite(numbers[1])) return;
        // Of the lines "1 2 5" and "1 2 7" only the first is kept, so no two points share a place.
        if (!seen.insert({numbers[0], numbers[1]}).second) return;
        dVertex3d p;
        p.X = p.OrigX = numbers[0];
        p.Y = p.OrigY = numbers[1];
        p.Value = numbers[2];
        points.push_back(p);
    });
    // Point files are the section's own exports, saved atomically.
    removeStaleTemporaries(path);
    return {};
}

QImage TPseudoSection2d::renderToImage() { return renderChartImage(this); }

void TPseudoSection2d::mouseMoveEvent(QMouseEvent* event) {
    // The base class goes first, so a drag has already shifted the ranges when the position is
    // converted to data values.
    QCustomPlot::mouseMoveEvent(event);
    ChartMouseMove(event->pos());
    tipPos_ = event->pos();
    QToolTip::hideText();
    // Starting a running timer begins its interval again, which puts the tip off until the mouse
    // rests.
    tipTimer_.start();
}

void TPseudoSection2d::mousePressEvent(QMouseEvent* event) {
    // The menu is tried before the base class sees the press, so opening it does not also begin a
    // range drag.
    if (PopupAtCursor(event->button(), event->modifiers(), event->pos())) {
        event->accept();
        return;
    }
    QCustomPlot::mousePressEvent(event);
    if (!clickHandler_) return;
    if (data_.DisplayMode <= 1 && event->button() == Qt::LeftButton && PointSeries->visible()) {
        // The index counts from 0 within the series, one less than the vertex number.
        const int i = PointSeries->pointAt(event->pos());
        if (i >= 0) ClickSeries(PointSeries, i, event->button(), event->modifiers());
    } else if (data_.DisplayMode == 4) {
        // The first curve found under the mouse takes the click, with the first set searched
        // before the second, so overlapping curves give a single event.
        for (const auto& curves : CurveSets)
            for (ChartPointSeries* curve : curves) {
                const int i = curve->visible() ? curve->pointAt(event->pos()) : -1;
                if (i < 0) continue;
                ClickSeries(curve, i, event->button(), event->modifiers());
                return;
            }
    }
}

void TPseudoSection2d::mouseReleaseEvent(QMouseEvent* event) {
    QCustomPlot::mouseReleaseEvent(event);
    if (data_.DisplayMode <= 1 || data_.DisplayMode == 4) ChartMouseUp();
}

void TPseudoSection2d::wheelEvent(QWheelEvent* event) {
    // A usual wheel notch is 120 units. Smaller movements, such as 60 from a touchpad, divide to
    // 0, which ChartMouseWheel declines, so they go to the chart's own zooming.
    const int steps = event->angleDelta().y() / 120;
    if (ChartMouseWheel(steps)) {
        event->accept();
        return;
    }
    QCustomPlot::wheelEvent(event);
}

} // namespace qv
