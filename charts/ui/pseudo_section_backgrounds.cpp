// The background commands of the pseudo-section popup: pictures, ".sec" descriptions, DXF
// drawings and point files loaded behind the contours, the map service's aerial picture, the
// model section's picture, and the picture a project's record names restored after reading.
#include "charts/ui/pseudo_section_commands.h"

#include "charts/section_background.h"
#include "charts/text_file.h"
#include "charts/ui/chart_axis_ticker.h"
#include "charts/ui/chart_hooks.h"
#include "charts/ui/chart_image_item.h"
#include "charts/ui/chart_point_series.h"
#include "charts/ui/dxf_picture.h"
#include "charts/ui/picture_file.h"
#include "charts/ui/pseudo_section_2d.h"
#include "charts/ui/rectangle_dialog.h"
#include "core/number_text.h"
#include "core/project_settings.h"
#include "platform/file_names.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>

namespace qv {

namespace {

// Widget texts are QString while the number formatting and file readers here work with
// std::string; the bytes are taken as UTF-8.
QString qtext(const std::string& s) { return QString::fromStdString(s); }

} // namespace

// The extension picks the reader: a DXF drawing is parsed and then rendered to an image, and any
// other name goes to ReadPictureFile. Both kinds of failure are reported here, so callers only
// test the result and need no message of their own.
bool PseudoSectionCommands::loadPictureFile(const QString& path, QImage& picture) {
    if (lowerExtension(nativeFileName(path)) == ".dxf") {
        DxfPicture drawing;
        QString error;
        if (!ReadDxfPicture(path, drawing, &error)) {
            report(error);
            return false;
        }
        picture = RenderDxfPicture(drawing);
        return true;
    }
    QString error;
    if (!ReadPictureFile(path, picture, &error)) {
        report(error);
        return false;
    }
    return true;
}

// The four arguments are both the proposal shown in the fields and the result. On false the caller
// still holds the rectangle it passed in.
bool PseudoSectionCommands::askRectangle(double& left, double& top, double& right, double& bottom) {
    Trectfrm form(&chart_);
    form.Edit1->setText(qtext(FloatToTextDigits(left, 0, 1)));
    form.Edit2->setText(qtext(FloatToTextDigits(top, 0, 1)));
    form.Edit3->setText(qtext(FloatToTextDigits(right, 0, 1)));
    form.Edit4->setText(qtext(FloatToTextDigits(bottom, 0, 1)));
    form.abcSuperLabel2->setVisible(false);
    form.CheckBox2->setVisible(false);
    runModal(form);
    double v[4];
    QLineEdit* edits[4] = {form.Edit1, form.Edit2, form.Edit3, form.Edit4};
    for (int i = 0; i < 4; ++i) {
        v[i] = TextToFloatChecked(edits[i]->text().toStdString(), true, 0, 0);
        // A field that is no number would stretch the picture to 123456789: nothing happens.
        if (isNoValue(v[i])) {
            report(QStringLiteral("\"%1\" is not a number; the background was not changed.").arg(edits[i]->text()));
            return false;
        }
    }
    // Copied only after all four fields have parsed, so one bad field cannot leave a half-changed
    // rectangle.
    left = v[0];
    top = v[1];
    right = v[2];
    bottom = v[3];
    return true;
}

// Stores the corners twice: in the tool beside the bitmap, and as points 0 and 1 of
// BackgroundSeries, which LoadBackgroundFile and ExportKml read back. It requests no repaint
// itself; that is left to the caller.
void PseudoSectionCommands::ShowBackgroundPicture(const QImage& picture, const complex& corner1, const complex& corner2) {
    // BackgroundTool can still be null at this point, as the tests in RemoveBackground and
    // LoadBackground show, so this must come before the dereference.
    chart_.EnsureBackgroundTool();
    ChartImageItem& tool = *chart_.BackgroundTool;
    chart_.BackgroundImage.clear();
    // The old points have to go first, or indices 0 and 1 would still be the corners of the
    // previous picture.
    chart_.BackgroundSeries->clear();
    const double x1 = axisCoordinate(chart_.xAxis, corner1.re), y1 = axisCoordinate(chart_.yAxis, corner1.im);
    const double x2 = axisCoordinate(chart_.xAxis, corner2.re), y2 = axisCoordinate(chart_.yAxis, corner2.im);
    chart_.BackgroundSeries->addPoint(x1, y1);
    chart_.BackgroundSeries->addPoint(x2, y2);
    tool.corner1->setCoords(x1, y1);
    tool.corner2->setCoords(x2, y2);
    tool.bitmap = picture;
    tool.showBitmap = true;
    // In display modes 0 and 4 the bitmap and corners are stored all the same, but the tool stays
    // hidden.
    const int mode = chart_.data().DisplayMode;
    tool.setVisible(mode >= 1 && mode <= 3);
}

void PseudoSectionCommands::afterBackground() {
    chart_.Redraw();
    ChartRepaint::requestReplot(&chart_);
}

// Each extension has its own way to fill the picture and the two corners, and sets `ready` when it
// succeeds. Only then does the shared block at the end show the picture and update the host's
// record, so a cancelled dialog or an unreadable file changes neither.
bool PseudoSectionCommands::LoadBackgroundFile() {
    const QString file = openFileDialog ? openFileDialog(QStringLiteral("Maps (*.bmp *.emf *.sec *.dxf *.dat)")) : QString();
    bool shown = false;
    if (!file.isEmpty()) {
        const std::string ext = lowerExtension(nativeFileName(file));
        QString pictureFile = file;
        complex c1{0.0, 0.0}, c2{0.0, 0.0};
        QImage picture;
        bool ready = false;
        // The same factor and offset go into RectFromAxes and CornersFromRect, so the rectangle
        // offered to the user and the corners made from the answer use one convention.
        const double fy = chartTicker(chart_.yAxis).LabelFactor, oy = chartTicker(chart_.yAxis).LabelOffset;
        if (ext == ".dat") {
            ar3d points;
            if (const QString why = TPseudoSection2d::ReadPointFile(file, points); !why.isEmpty())
                report(why);
            else if (points.size() <= 6)
                report(QStringLiteral("The point file %1 holds too few points for a picture.").arg(shownFileName(file)));
            else
                chart_.ShowPointsAsBackground(points);
            // Point files leave here, before the shared block: they are drawn from their points by
            // ShowPointsAsBackground, and the host's record is not touched.
            afterBackground();
            return points.size() > 6;
        } else if (ext == ".dxf") {
            DxfPicture drawing;
            QString error;
            if (!ReadDxfPicture(file, drawing, &error)) {
                report(error);
            } else {
                // The drawing's own extent is the proposal, and the accepted values become the
                // corners directly, without the label factor and offset used for bitmaps.
                BackgroundRect r{drawing.left, drawing.top, drawing.right, drawing.bottom};
                if (askRectangle(r.left, r.top, r.right, r.bottom)) {
                    c1 = {r.left, r.top};
                    c2 = {r.right, r.bottom};
                    picture = RenderDxfPicture(drawing);
                    ready = true;
                }
            }
        } else if (ext == ".bmp" || ext == ".emf") {
            // The picture is read first: an unreadable one must not move the corners.
            if (loadPictureFile(file, picture)) {
                // A bitmap carries no position of its own here, so the currently visible axis
                // ranges are proposed.
                BackgroundRect r = RectFromAxes(chart_.xAxis->range().lower, chart_.xAxis->range().upper,
                                                chart_.yAxis->range().lower, chart_.yAxis->range().upper, fy, oy);
                if (askRectangle(r.left, r.top, r.right, r.bottom)) {
                    CornersFromRect(r, fy, oy, c1, c2);
                    ready = true;
                }
            }
        } else if (ext == ".sec") {
            SecFile sec;
            std::string error;
            if (!ReadSecFile(nativeFileName(file), sec, &error)) {
                report(qtext(error));
            } else if (loadPictureFile(fileNameFromNative(sec.picture), picture)) {
                // The record must name the picture and not the description, because LoadBackground
                // hands the recorded name straight to loadPictureFile, which does not read ".sec"
                // files. The corners from the description are recorded separately.
                pictureFile = fileNameFromNative(sec.picture);
                c1 = sec.corner1;
                c2 = sec.corner2;
                ready = true;
            }
        } else {
            ready = loadPictureFile(file, picture);
        }
        if (ready) {
            ShowBackgroundPicture(picture, c1, c2);
            PseudoSectionHost& h = host ? *host : defaultHost_;
            // A null record means that the host keeps none; the picture is then shown but not
            // remembered.
            if (bckg* record = h.sectionBackground()) {
                record->filename = nativeFileName(pictureFile);
                record->followtopo = false;
                // Read back from the series, so the record holds the corners as
                // ShowBackgroundPicture placed them, after axisCoordinate.
                record->corner1 = {chart_.BackgroundSeries->point(0).x, chart_.BackgroundSeries->point(0).y};
                record->corner2 = {chart_.BackgroundSeries->point(1).x, chart_.BackgroundSeries->point(1).y};
                h.sectionBackgroundChanged();
            }
            shown = true;
        }
    }
    // Reached after a cancel or a failure too, so the chart is redrawn in each case.
    afterBackground();
    return shown;
}

// Asks the host for a picture of exactly the plot area now on screen, at its pixel size. The
// host's background record is not updated, so LoadBackground does not bring this picture back.
bool PseudoSectionCommands::LoadMapServiceBackground() {
    PseudoSectionHost& h = host ? *host : defaultHost_;
    std::int32_t zone = h.utmZone();
    bool kilometres = false;
    if (!h.confirmUtmZone(zone, kilometres)) return false;
    // The service takes metres while the chart may be in kilometres: an edge at 512.5 is requested
    // as 512500. The corners given to ShowBackgroundPicture stay in chart units.
    const double f = kilometres ? 1000.0 : 1.0;
    // The replot has to finish before the pixel conversions below, so that the axis rectangle and
    // ranges they use are up to date.
    chart_.replot(QCustomPlot::rpImmediateRefresh);
    const QRect plot = chart_.axisRect()->rect();
    const complex c1{chart_.xAxis->pixelToCoord(plot.left()), chart_.yAxis->pixelToCoord(plot.top())};
    const complex c2{chart_.xAxis->pixelToCoord(plot.right()), chart_.yAxis->pixelToCoord(plot.bottom())};
    QString why;
    const QImage picture =
        h.aerialMap(plot.width(), plot.height(), zone, c1.re * f, c1.im * f, c2.re * f, c2.im * f, &why);
    if (picture.isNull()) {
        report(why.isEmpty() ? QStringLiteral("The map service sent no picture.") : why);
        return false;
    }
    ShowBackgroundPicture(picture, c1, c2);
    afterBackground();
    return true;
}

// Without a tool no background was ever shown, and the record is left alone. Otherwise the
// recorded file name is emptied, which LoadBackground treats as having no picture to restore.
void PseudoSectionCommands::RemoveBackground() {
    if (!chart_.BackgroundTool) return;
    chart_.BackgroundTool->bitmap = QImage();
    chart_.BackgroundTool->showBitmap = false;
    chart_.BackgroundImage.clear();
    chart_.BackgroundTool->setVisible(false);
    PseudoSectionHost& h = host ? *host : defaultHost_;
    if (bckg* record = h.sectionBackground()) {
        record->filename.clear();
        h.sectionBackgroundChanged();
    }
    afterBackground();
}

bool PseudoSectionCommands::CopyModelBackground() {
    PseudoSectionHost& h = host ? *host : defaultHost_;
    QImage picture;
    complex c1, c2;
    // Returning before ShowBackgroundPicture keeps the present background when the model has no
    // picture to give.
    if (!h.modelSectionPicture(picture, c1, c2) || picture.isNull()) return false;
    ShowBackgroundPicture(picture, c1, c2);
    afterBackground();
    return true;
}

// Unlike the other loaders it does not call afterBackground, so the repaint is up to the caller. A
// missing record or a file that is not found gives false silently, while a file that cannot be
// read is also reported.
bool PseudoSectionCommands::LoadBackground() {
    PseudoSectionHost& h = host ? *host : defaultHost_;
    const bckg* record = h.sectionBackground();
    const std::string path =
        record && !record->filename.empty() ? FindFileBeside(record->filename, nativeFileName(h.projectFolder())) : std::string();
    QImage picture;
    if (path.empty() || !loadPictureFile(fileNameFromNative(path), picture)) {
        // The picture of a project read before must not come back when a display mode switches
        // the tool on again.
        if (chart_.BackgroundTool) {
            chart_.BackgroundTool->setVisible(false);
            chart_.BackgroundTool->bitmap = QImage();
            chart_.BackgroundTool->showBitmap = false;
            chart_.BackgroundImage.clear();
        }
        chart_.ImageTool->transparency = 0;
        return false;
    }
    // `record` cannot be null here: a null record leaves `path` empty, and that case has already
    // returned.
    ShowBackgroundPicture(picture, record->corner1, record->corner2);
    return true;
}

} // namespace qv
