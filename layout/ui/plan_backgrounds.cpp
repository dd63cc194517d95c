// The picture behind the survey plan of "Line settings": a picture or drawing file placed on a
// rectangle of plan coordinates, a contour image of the points' elevations, or an aerial picture
// of the visible plan. One picture at a time; a new one replaces the last.

#include "layout/ui/survey_lines_window.h"

#include "charts/contour_picture.h"
#include "charts/pseudo_section_data.h"
#include "charts/section_background.h"
#include "charts/ui/chart_axis_ticker.h"
#include "charts/ui/chart_hooks.h"
#include "charts/ui/chart_image_item.h"
#include "charts/ui/chart_point_series.h"
#include "charts/ui/dxf_picture.h"
#include "charts/ui/picture_file.h"
#include "charts/ui/pseudo_section_image.h"
#include "charts/ui/rectangle_dialog.h"
#include "core/number_text.h"
#include "platform/file_names.h"
#include "platform/ui/file_dialogs.h"

#include <qcustomplot.h>

#include <QBoxLayout>
#include <QCheckBox>
#include <QCursor>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>

#include <algorithm>

namespace qv {

namespace {

QString qtext(const std::string& s) { return QString::fromStdString(s); }

QToolButton* backgroundButton(QWidget* parent, const char* name, const QString& text, const QString& hint) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    b->setToolTip(hint);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // With this policy a right click arrives as customContextMenuRequested, which
    // buildBackgroundControls() turns into a call with the right button; clicked reports only the
    // left one.
    b->setContextMenuPolicy(Qt::CustomContextMenu);
    return b;
}

} // namespace

void TFormsurv::buildBackgroundControls(QBoxLayout* bar) {
    SpeedButton8 = backgroundButton(this, "SpeedButton8", "Map", "Load map as background, or hide map (right click)");
    SpeedButton10 = backgroundButton(this, "SpeedButton10", "Bing", "Load bing map.\r\nCoordinates should be in UTM.");
    bar->addWidget(SpeedButton8);
    bar->addWidget(SpeedButton10);
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName("PopupMenu1");
    QAction* map = PopupMenu1->addAction("Map");
    map->setObjectName("Map1");
    QAction* topography = PopupMenu1->addAction("Topography");
    topography->setObjectName("opography1");
    QAction* observed = PopupMenu1->addAction("Obs data");
    observed->setObjectName("Obsdata1");
    observed->setVisible(false);
    connect(map, &QAction::triggered, this, [this] { LoadBackgroundPicture(); });
    connect(topography, &QAction::triggered, this, [this] { ShowContourBackground(0); });
    connect(SpeedButton8, &QToolButton::clicked, this, [this] { SpeedButton8MouseDown(Qt::LeftButton); });
    connect(SpeedButton8, &QWidget::customContextMenuRequested, this, [this] { SpeedButton8MouseDown(Qt::RightButton); });
    connect(SpeedButton10, &QToolButton::clicked, this, [this] { SpeedButton10MouseDown(Qt::LeftButton); });
    connect(SpeedButton10, &QWidget::customContextMenuRequested, this, [this] { SpeedButton10MouseDown(Qt::RightButton); });
    // The file chooser and the running of a dialog are replaceable functions, so
    // LoadBackgroundPicture() can be driven without windows on screen.
    openFileDialog = [this](const QString& filter) { return openFileName(this, windowTitle(), {}, filter); };
    execDialog = [](QDialog& dialog) { dialog.exec(); };
}

// Creates the image item, its extent series, its layer and the contour picture together on first
// use. BackgroundTool alone therefore tells whether all of them exist, and the named layer is
// added just once.
void TFormsurv::ensureBackgroundTool() {
    if (BackgroundTool) return;
    BackgroundSeries = ChartPointSeries::extentSeries(Chart1->xAxis, Chart1->yAxis);
    BackgroundTool = new ChartImageItem(Chart1->xAxis, Chart1->yAxis);
    // Drawn first, under the survey.
    Chart1->addLayer(QStringLiteral("background-image"), Chart1->layer(QStringLiteral("main")), QCustomPlot::limBelow);
    BackgroundTool->setLayer(QStringLiteral("background-image"));
    backgroundImage_ = std::make_unique<ContourPicture>();
}

// Only hides the item, leaving its picture in place; before any background exists this is just a
// replot.
void TFormsurv::hideBackground() {
    if (BackgroundTool) BackgroundTool->setVisible(false);
    ChartRepaint::requestReplot(Chart1);
}

// Takes the corners in plan coordinates, (x1, y1) for the top left of the picture and (x2, y2) for
// the bottom right. A null picture is allowed: the corners are still set, but showBitmap is off.
void TFormsurv::showBackgroundOn(const QImage& picture, double x1, double y1, double x2, double y2) {
    ensureBackgroundTool();
    // The series holds just the two corners of the current picture, so those of the previous one
    // must go first.
    BackgroundSeries->clear();
    BackgroundSeries->addPoint(x1, y1);
    BackgroundSeries->addPoint(x2, y2);
    // The picture's top row lies at the corner with the larger y: upright on a plan whose
    // vertical axis grows upward, turned with the axis when it is inverted.
    BackgroundTool->corner1->setCoords(x1, y1);
    BackgroundTool->corner2->setCoords(x2, y2);
    // The item has a pointer to a picture and a bitmap of its own; the pointer is cleared so that
    // nothing set for an earlier background remains beside the new bitmap.
    BackgroundTool->picture = nullptr;
    BackgroundTool->bitmap = picture;
    BackgroundTool->showBitmap = !picture.isNull();
    BackgroundTool->setVisible(true);
    ChartRepaint::requestReplot(Chart1);
}

void TFormsurv::SpeedButton8MouseDown(Qt::MouseButton button) {
    if (button == Qt::LeftButton)
        PopupMenu1->popup(QCursor::pos());
    else
        hideBackground();
}

// Each file kind finds its rectangle differently: a drawing proposes its own extent, a "sec" file
// brings its corners along, and other pictures are offered the visible part of the plan. The chart
// is touched only by the last call, so a cancelled choice, an unreadable file or a bad number
// leaves the present background as it was.
bool TFormsurv::LoadBackgroundPicture() {
    const QString file = openFileDialog ? openFileDialog(QStringLiteral("Pictures (*.bmp *.sec *.dxf)")) : QString();
    if (file.isEmpty()) return false;
    // Lower case, so that "PLAN.DXF" takes the same path as "plan.dxf".
    const QString ext = QFileInfo(file).suffix().toLower();
    // Returns false after the message so that a failing step can show its reason and leave in one
    // statement.
    auto report = [this](const QString& text) {
        if (showMessage) showMessage(text);
        return false;
    };
    QImage picture;
    QString error;
    double x1 = 0.0, y1 = 0.0, x2 = 0.0, y2 = 0.0;
    // The rectangle window: the fields shown, then read back; false when one is no number.
    auto askRectangle = [&](BackgroundRect r, double factor, double offset) {
        Trectfrm form(this);
        form.setWindowTitle("Set rectangle");
        QLineEdit* edits[4] = {form.Edit1, form.Edit2, form.Edit3, form.Edit4};
        const double shown[4] = {r.left, r.top, r.right, r.bottom};
        // Ten significant digits: plan coordinates in metres or kilometres keep their places.
        for (int i = 0; i < 4; ++i) edits[i]->setText(qtext(FloatToTextGeneral(shown[i], 10)));
        form.abcSuperLabel2->setVisible(false);
        form.CheckBox2->setVisible(false);
        execDialog(form);
        double v[4];
        for (int i = 0; i < 4; ++i) {
            v[i] = TextToFloatChecked(edits[i]->text().toStdString(), true, 0, 0);
            if (isNoValue(v[i]))
                return report(QStringLiteral("\"%1\" is not a number; the background was not changed.").arg(edits[i]->text()));
        }
        complex c1, c2;
        CornersFromRect({v[0], v[1], v[2], v[3]}, factor, offset, c1, c2);
        // Puts the corners in the order showBackgroundOn() expects, whichever way round the fields
        // were filled: (300, 50) and (100, 200) become x1 = 100, x2 = 300, y1 = 200, y2 = 50. The
        // outer variables are written only here, once all four fields have been read as numbers.
        x1 = std::min(c1.re, c2.re);
        x2 = std::max(c1.re, c2.re);
        y1 = std::max(c1.im, c2.im);
        y2 = std::min(c1.im, c2.im);
        return true;
    };
    if (ext == QLatin1String("dxf")) {
        DxfPicture drawing;
        if (!ReadDxfPicture(file, drawing, &error)) return report(error);
        // Factor 1 and offset 0 take the drawing's own coordinates as plan coordinates. Rendering
        // waits until the rectangle is accepted.
        if (!askRectangle({drawing.left, drawing.top, drawing.right, drawing.bottom}, 1.0, 0.0)) return false;
        picture = RenderDxfPicture(drawing);
    } else if (ext == QLatin1String("sec")) {
        SecFile sec;
        std::string why;
        if (!ReadSecFile(nativeFileName(file), sec, &why)) return report(qtext(why));
        if (!ReadPictureFile(fileNameFromNative(sec.picture), picture, &error)) return report(error);
        // These corners are used as the file gives them, without the ordering that typed
        // rectangles get, so the file decides which way the picture lies.
        x1 = sec.corner1.re;
        y1 = sec.corner1.im;
        x2 = sec.corner2.re;
        y2 = sec.corner2.im;
    } else {
        // The picture is read first: one that cannot be read must not ask for a rectangle.
        if (!ReadPictureFile(file, picture, &error)) return report(error);
        // The rectangle is offered in the units of the axis labels. The same factor and offset go
        // to RectFromAxes() and to askRectangle(), so values left as shown lead back to the
        // visible range.
        const ChartAxisTicker& ticker = chartTicker(Chart1->yAxis);
        const QCPRange h = Chart1->xAxis->range(), v = Chart1->yAxis->range();
        if (!askRectangle(RectFromAxes(h.lower, h.upper, v.lower, v.upper, ticker.LabelFactor, ticker.LabelOffset),
                          ticker.LabelFactor, ticker.LabelOffset))
            return false;
    }
    showBackgroundOn(picture, x1, y1, x2, y2);
    return true;
}

// Contours the z of the survey points over their x and y. Without survey lines it does nothing and
// returns false.
bool TFormsurv::ShowContourBackground(int mode) {
    if (!lines_) return false;
    BackgroundMode = mode;
    ar3d points;
    for (const fdata& p : lines_->SurveyPoints) {
        dVertex3d v;
        v.X = v.OrigX = p.x;
        v.Y = v.OrigY = p.y;
        v.Value = p.z;
        points.push_back(v);
    }
    ensureBackgroundTool();
    // `SetBackgroundPalette`: 30 levels, blue (low) over white to red (high), no isolines or labels.
    const bool drawn = ShowPseudoSectionImage(
        Chart1->xAxis, Chart1->yAxis, *BackgroundTool, *BackgroundSeries, *backgroundImage_, points,
        [mode](PseudoSectionData& section) {
            section.LevelCount = 30;
            section.CustomLevels = false;
            section.LogScale = false;
            // Only mode 0 sets colours of its own; for another mode the palette keeps those it
            // already has. BuildTable() comes after this so that it works from the final colours
            // and positions.
            if (mode == 0) {
                section.FillPalette.Colors = {rgbColor(0, 0, 255), rgbColor(255, 255, 255), rgbColor(255, 0, 0)};
                section.FillPalette.Positions = {0, 50, 100};
            }
            section.FillPalette.BuildTable();
            section.ShowIsolines = false;
            section.ShowLabels = false;
        });
    // When contouring fails, the item is hidden, so a background shown earlier disappears as well.
    BackgroundTool->setVisible(drawn);
    if (!drawn && showMessage) showMessage(QStringLiteral("The points' elevations cannot be contoured."));
    ChartRepaint::requestReplot(Chart1);
    return drawn;
}

void TFormsurv::SpeedButton10MouseDown(Qt::MouseButton button) {
    if (button != Qt::LeftButton) {
        hideBackground();
        return;
    }
    std::int32_t zone = 0;
    bool kilometres = false;
    // Both functions are tested before the zone is asked for, so nobody answers a question that no
    // map could follow. Declining the question leaves the present background alone.
    if (!confirmUtmZone || !aerialMap || !confirmUtmZone(zone, kilometres)) return;
    // The map request is made in metres while the picture is placed in the plan's own unit: on a
    // kilometre plan, x = 512.3 is requested as 512300 but placed at 512.3.
    const double f = kilometres ? 1000.0 : 1.0;
    // An immediate replot brings the layout and axis ranges up to date; a queued one would let the
    // pixel positions below be read from the previous state.
    Chart1->replot(QCustomPlot::rpImmediateRefresh);
    const QRect plot = Chart1->axisRect()->rect();
    const double x1 = Chart1->xAxis->pixelToCoord(plot.left()), y1 = Chart1->yAxis->pixelToCoord(plot.top());
    const double x2 = Chart1->xAxis->pixelToCoord(plot.right()), y2 = Chart1->yAxis->pixelToCoord(plot.bottom());
    QString why;
    // The picture is requested at the pixel size of the plot area, so it fills that area without
    // being scaled.
    const QImage picture = aerialMap(plot.width(), plot.height(), zone, f * x1, f * y1, f * x2, f * y2, &why);
    // Without a picture the tool shows none (the survey stays readable).
    showBackgroundOn(picture, x1, y1, x2, y2);
    // The service's own reason is preferred, and the general sentence appears only when it gave
    // none.
    if (picture.isNull() && showMessage)
        showMessage(why.isEmpty() ? QStringLiteral("The map service sent no picture.") : why);
}

} // namespace qv
