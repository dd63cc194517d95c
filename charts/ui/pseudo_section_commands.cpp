/*
 * Carries out what the popup menu of a pseudo-section chart offers. PrepareItems fits the menu to
 * the display mode, PopupCommand turns the chosen index into a call, and the chart's
 * OnPopupCommand hook runs afterwards. The switches flip a field of the chart or its data and then
 * ask for a redraw, while the exports ask for a name, build their contents and write files.
 * Dialogs, messages and modal windows go through replaceable function members, and questions about
 * the surrounding program go to `host`, or to a built-in default when none is set.
 */
#include "charts/ui/pseudo_section_commands.h"

#include "charts/pseudo_section_export.h"
#include "charts/text_file.h"
#include "charts/ui/chart_axis_ticker.h"
#include "charts/ui/chart_hooks.h"
#include "charts/ui/chart_image_item.h"
#include "charts/ui/chart_point_series.h"
#include "charts/ui/contour_section_setup_dialog.h"
#include "charts/ui/graphics_setup_dialog.h"
#include "charts/ui/pseudo_section_2d.h"
#include "common/atomic_file.h"
#include "platform/file_names.h"
#include "platform/ui/file_dialogs.h"

#include <QAction>
#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProcess>

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

// The file writers take a native std::string, so separators are converted before the name itself.
std::string local(const QString& path) { return nativeFileName(QDir::toNativeSeparators(path)); }

// Goes through the native form of the name and back because replaceExtension works on that form.
QString withExtension(const QString& name, const char* extension) {
    return fileNameFromNative(replaceExtension(nativeFileName(name), extension));
}

/// The one "Contour-section setup" window, made on first use and kept for the run.
TPseudosetupForm& setupForm() {
    // QPointer turns null when the window is deleted, so a later call makes a new one instead of
    // using a dangling pointer.
    static QPointer<TPseudosetupForm> form;
    if (!form) {
        form = new TPseudosetupForm();
        // The window has no parent that would delete it, so its end is tied to the end of the
        // application.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, form, &QObject::deleteLater);
    }
    return *form;
}

// isFile is needed beside isExecutable because a directory can carry the executable permission
// too.
bool executableFile(const QString& path) {
    const QFileInfo info(path);
    return !path.isEmpty() && info.isFile() && info.isExecutable();
}

} // namespace

complex PseudoSectionHost::latLonOf(std::int32_t, double, double) const { return {0.0, 0.0}; }

// With this answer LoadMapServiceBackground stops before it asks for a picture.
bool PseudoSectionHost::confirmUtmZone(std::int32_t&, bool&) { return false; }

QImage PseudoSectionHost::aerialMap(double, double, std::int32_t, double, double, double, double, QString* why) {
    if (why) *why = QStringLiteral("No map service is set up.");
    return {};
}

bool PseudoSectionHost::modelSectionPicture(QImage&, complex&, complex&) { return false; }

bool PseudoSectionHost::startProgram(const QString& program, const QStringList& arguments) {
    // A detached process keeps running after this program ends; the result only tells whether it
    // started.
    return QProcess::startDetached(program, arguments);
}

// An empty array is the one sign of failure, with the reason in `error` when the caller passed a
// pointer.
QByteArray Png16Bytes(const QImage& image, bool transparentBlack, QString* error) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Qt writes RGBX64 as colour type 2 with 16 bits per sample.
    if (!image.convertToFormat(QImage::Format_RGBX64).save(&buffer, "PNG")) {
        if (error) *error = QStringLiteral("The picture could not be encoded as PNG.");
        return {};
    }
    if (!transparentBlack) return bytes;
    // AddPngTransparentBlack edits a byte vector in place, so the encoded file is copied into one
    // and back out again.
    std::vector<std::uint8_t> png(bytes.begin(), bytes.end());
    std::string why;
    if (!AddPngTransparentBlack(png, &why)) {
        if (error) *error = QString::fromStdString(why);
        return {};
    }
    return QByteArray(reinterpret_cast<const char*>(png.data()), static_cast<qsizetype>(png.size()));
}

// The chart is the QObject parent and so deletes this object, which keeps `chart_` valid for the
// lambdas. They are only defaults: each may be replaced or emptied later, and their users here
// test for an empty function before calling.
PseudoSectionCommands::PseudoSectionCommands(TPseudoSection2d& chart) : QObject(&chart), chart_(chart) {
    saveFileDialog = [this](const QString& filters, int& filterIndex) {
        QFileDialog dialog(&chart_);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setNameFilters(filters.split(QStringLiteral(";;")));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
        // The index counts the filters split at ";;". With the two filters of SavePicture,
        // choosing PNG gives 1.
        filterIndex = static_cast<int>(dialog.nameFilters().indexOf(dialog.selectedNameFilter()));
        return fileMeantByDialog(&chart_, dialog.windowTitle(), dialog.selectedFiles().front(), FileUse::Write);
    };
    openFileDialog = [this](const QString& filters) { return openFileName(&chart_, QString(), QString(), filters); };
    folderDialog = [this](const QString& caption, const QString& start) { return existingFolder(&chart_, caption, start); };
    showMessage = [this](const QString& text) { QMessageBox::warning(&chart_, QStringLiteral("Quarvelin"), text); };
    // A widget that is not a QDialog cannot be run modally here; it is not shown and the result is
    // 0.
    execWindow = [](QWidget& window) {
        auto* dialog = qobject_cast<QDialog*>(&window);
        return dialog ? dialog->exec() : 0;
    };
    for (multigraph& set : CurveColors) set.InitDefaults();
    chart_.OnCurveSetup = [this](int set) { OpenCurveSetup(set); };
}

// There are two curve sets, so an index other than 0 or 1 would reach past the end of CurveColors.
void PseudoSectionCommands::OpenCurveSetup(int set) {
    if (set < 0 || set > 1) return;
    TsetMG dialog(&chart_);
    dialog.LoadFromSet(CurveColors[set], chart_.CurveSets[set]);
    runModal(dialog);
}

void PseudoSectionCommands::report(const QString& text) {
    if (showMessage) showMessage(text);
}

int PseudoSectionCommands::runModal(QWidget& window) { return execWindow ? execWindow(window) : 0; }

QString PseudoSectionCommands::askSaveName(const QString& filters, int& filterIndex) {
    // Reset first, so that callers see the first filter if the dialog is cancelled or not set.
    filterIndex = 0;
    return saveFileDialog ? saveFileDialog(filters, filterIndex) : QString();
}

// Reports its own failure, so callers can simply pass the result on.
bool PseudoSectionCommands::writeBytes(const QString& path, const QByteArray& bytes) {
    std::string error;
    if (writeFileAtomically(local(path), std::vector<std::uint8_t>(bytes.begin(), bytes.end()), &error)) return true;
    report(QStringLiteral("The file %1 could not be written: %2").arg(shownFileName(path), QString::fromStdString(error)));
    return false;
}

// A false result means that no menu should open, yet some items have already been changed by then:
// the model items are set first, and the three background items are hidden before the position is
// tested.
bool PseudoSectionCommands::PrepareItems(const QPoint& pos) {
    const QList<QAction*> items = chart_.PopupMenu->actions();
    // Items are addressed by their PopupItem number, so the menu must hold at least PopupItemCount
    // actions in that order.
    if (items.size() < PopupItemCount) return false;
    const int mode = chart_.data().DisplayMode;
    const PseudoSectionHost& h = host ? *host : defaultHost_;
    // Both model items need the XY plane (direction 2) and a mode from 1 to 3, the modes in which
    // ShowBackgroundPicture makes the tool visible.
    const bool modelPlan = h.planeDirection() == 2 && mode >= 1 && mode <= 3;
    items[PopupCopyModelBackground]->setVisible(modelPlan);
    items[PopupExportKml]->setVisible(modelPlan);
    if (mode < 0 || mode > 4) return false;
    for (int i : {PopupLoadBackground, PopupLoadBingmap, PopupRemoveBackground}) items[i]->setVisible(false);
    if (chart_.axisRect()->rect().contains(pos)) return false;

    // Mode 0 offers the section items without backgrounds, mode 1 offers both, and modes 2 and 3
    // offer backgrounds without the section items. In mode 4 only print preview and saving the
    // picture remain.
    const bool section = mode <= 1, curves = mode == 2 || mode == 3;
    for (int i : {PopupLogScale, PopupSmoothMode, PopupGridPoints, PopupColorBar, PopupSaveXyz}) items[i]->setVisible(section);
    // Setup and X:Y=1:1 come back after the series-set mode: a chart that switches between its
    // section and its graphs must keep them.
    items[PopupSetup]->setVisible(mode != 4);
    items[PopupEqualScale]->setVisible(mode != 4);
    for (int i : {PopupLoadBackground, PopupLoadBingmap, PopupRemoveBackground}) items[i]->setVisible(mode == 1 || curves);
    items[PopupDrawInSurfer]->setVisible(section);
    items[PopupPrintPreview]->setVisible(true);
    items[PopupSavePicture]->setVisible(true);

    // The marks are taken from the chart's state each time the menu is prepared, because the
    // commands change that state and not the marks. A QAction shows a mark only when it is
    // checkable.
    auto check = [&](int i, bool on) {
        items[i]->setCheckable(true);
        items[i]->setChecked(on);
    };
    check(PopupEqualScale, chart_.EqualScale);
    check(PopupLogScale, chart_.data().LogScale);
    check(PopupSmoothMode, chart_.data().SmoothMode);
    check(PopupGridPoints, chart_.PointSeries->visible());
    check(PopupColorBar, chart_.data().ShowColorBar);
    PreviewChart = &chart_;
    return true;
}

bool PseudoSectionCommands::ShowPopupMenu(const QPoint& pos) {
    if (!PrepareItems(pos)) return false;
    // popup() takes screen coordinates and returns at once, without waiting for a choice.
    chart_.PopupMenu->popup(chart_.mapToGlobal(pos));
    return true;
}

// An unknown index returns before the hook. For known ones the hook runs even if the command
// failed or was cancelled, since the results of the commands are dropped.
void PseudoSectionCommands::PopupCommand(int index) {
    switch (index) {
    case PopupLogScale: ToggleLogScale(); break;
    case PopupSmoothMode: ToggleSmoothMode(); break;
    case PopupGridPoints: ToggleGridPoints(); break;
    case PopupColorBar: ToggleColorBar(); break;
    case PopupSetup: OpenSetup(); break;
    case PopupPrintPreview: PrintPreview(); break;
    case PopupSavePicture: SavePicture(); break;
    case PopupSaveXyz: SaveXyz(); break;
    case PopupEqualScale: ToggleEqualScale(); break;
    case PopupLoadBackground: LoadBackgroundFile(); break;
    case PopupLoadBingmap: LoadMapServiceBackground(); break;
    case PopupRemoveBackground: RemoveBackground(); break;
    case PopupDrawInSurfer: DrawInSurfer(); break;
    case PopupCopyModelBackground: CopyModelBackground(); break;
    case PopupExportKml: ExportKml(); break;
    default: return;
    }
    if (chart_.OnPopupCommand) chart_.OnPopupCommand(index);
}

void PseudoSectionCommands::ToggleLogScale() {
    PseudoSectionData& d = chart_.data();
    const bool before = d.LogScale;
    d.LogScale = !d.LogScale;
    // A logarithmic scale needs positive limits.
    if (d.RangeMin <= 0.0 || d.UserMin <= 0.0) d.LogScale = false;
    if (d.LogScale == before) return;
    // The levels depend on the kind of scale, so they are computed again before the redraw uses
    // them.
    d.ComputeLevels();
    chart_.Redraw();
}

void PseudoSectionCommands::ToggleSmoothMode() {
    PseudoSectionData& d = chart_.data();
    d.SmoothMode = !d.SmoothMode;
    // The smooth image is rebuilt only when the mode is switched on, and before the redraw that
    // needs it.
    if (d.SmoothMode) chart_.RebuildSmoothImage();
    chart_.Redraw();
}

void PseudoSectionCommands::ToggleGridPoints() {
    const bool on = !chart_.PointSeries->visible();
    // The state is held in the data and in the series, and both must change together: PrepareItems
    // takes its check mark from the series.
    chart_.data().PointSeriesActive = on;
    chart_.PointSeries->setVisible(on);
    ChartRepaint::requestReplot(&chart_);
}

void PseudoSectionCommands::ToggleColorBar() {
    chart_.data().ShowColorBar = !chart_.data().ShowColorBar;
    ChartRepaint::requestReplot(&chart_);
}

// Modes 2 and 3 are passed to the RibbonSettings callback if one is set. Mode 4 does nothing here,
// as its curve sets are opened through OpenCurveSetup.
void PseudoSectionCommands::OpenSetup() {
    const int mode = chart_.data().DisplayMode;
    if (mode <= 1) {
        TPseudosetupForm& form = setupForm();
        // One window serves all charts, so the modal runner and the chart's values are loaded
        // again on each opening.
        form.execWindow = execWindow;
        form.LoadFromChart(chart_);
        runModal(form);
    } else if ((mode == 2 || mode == 3) && chart_.RibbonSettings) {
        chart_.RibbonSettings();
    }
}

void PseudoSectionCommands::PrintPreview() {
    // PreviewChart is set by PrepareItems, so it is still null if the command is called before a
    // menu was prepared.
    TPseudoSection2d* shown = PreviewChart ? PreviewChart : &chart_;
    {
        QPrintPreviewDialog preview(&chart_);
        preview.setObjectName(QStringLiteral("PrintPreview"));
        preview.setWindowTitle(QStringLiteral("Vurn Print Preview"));
        // The preview emits this signal whenever it needs the pages, so the drawing must be
        // repeatable and keep no state between calls.
        connect(&preview, &QPrintPreviewDialog::paintRequested, this, [shown](QPrinter* printer) {
            // Margins are set before the painter opens, so that the viewport read below already
            // covers the whole page.
            printer->setPageMargins(QMarginsF(0, 0, 0, 0));
            QCPPainter painter(printer);
            const QRect page = painter.viewport();
            // Proportional: the chart keeps its shape, as large as the page allows.
            const double scale = std::min(page.width() / static_cast<double>(std::max(1, shown->width())),
                                          page.height() / static_cast<double>(std::max(1, shown->height())));
            painter.scale(scale, scale);
            shown->toPainter(&painter, shown->width(), shown->height());
        });
        runModal(preview);
    }
    ChartRepaint::requestReplot(shown);
}

bool PseudoSectionCommands::SavePicture() {
    int filter = 0;
    const QString name = askSaveName(QStringLiteral("Bitmap files (*.bmp);;PNG files (*.png)"), filter);
    if (name.isEmpty()) return false;
    const bool png = filter == 1;
    // The chosen filter decides the format and the extension follows it, whatever the user typed.
    const QString path = withExtension(name, png ? ".png" : ".bmp");
    QImage image(chart_.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // The rendering is drawn to fill an image of the widget's own size, so the file has that
        // many pixels even if the rendering has another resolution. The block closes the painter
        // before the image is encoded.
        const QImage drawn = renderChartImage(&chart_);
        QPainter painter(&image);
        painter.drawImage(QRect(QPoint(0, 0), image.size()), drawn);
    }
    QByteArray bytes;
    if (png) {
        QString error;
        bytes = Png16Bytes(image, false, &error);
        if (bytes.isEmpty()) {
            report(error);
            return false;
        }
    } else {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "BMP");
    }
    return writeBytes(path, bytes);
}

// Gathers the axis facts afresh on each call, so an export uses the scaling in force at that
// moment.
SectionAxes PseudoSectionCommands::axes() const {
    SectionAxes a;
    a.leftInverted = chart_.yAxis->rangeReversed();
    a.xFactor = chartTicker(chart_.xAxis).LabelFactor;
    a.yFactor = chartTicker(chart_.yAxis).LabelFactor;
    a.yOffset = chartTicker(chart_.yAxis).LabelOffset;
    return a;
}

bool PseudoSectionCommands::WriteXyzFile(const QString& path) {
    std::string error;
    // The qualifier is required: inside the class the plain name finds this member, which hides
    // the free function.
    if (qv::WriteXyzFile(local(path), chart_.data(), axes(), &error)) return true;
    report(QStringLiteral("The file %1 could not be written: %2").arg(shownFileName(path), QString::fromStdString(error)));
    return false;
}

bool PseudoSectionCommands::SaveXyz() {
    int filter = 0;
    const QString name = askSaveName(QStringLiteral("XYZ files (*.dat)"), filter);
    if (name.isEmpty()) return false;
    return WriteXyzFile(withExtension(name, ".dat"));
}

void PseudoSectionCommands::ToggleEqualScale() {
    chart_.EqualScale = !chart_.EqualScale;
    chart_.Redraw();
    ChartRepaint::requestReplot(&chart_);
}

// The steps run in a fixed order: folder, data files, script runner, script, start. A failure
// stops the rest, but files already written stay in the folder.
bool PseudoSectionCommands::DrawInSurfer() {
    if (!chart_.isVisible()) return false;
    PseudoSectionHost& h = host ? *host : defaultHost_;
    const QString folder =
        folderDialog ? folderDialog(QStringLiteral("Folder for the Surfer files"), h.surferFolder()) : QString();
    if (folder.isEmpty()) return false;
    // Surfer is given the script's name as text: it would look for the script in another folder.
    if (!isTextFileName(folder)) {
        report(QStringLiteral("%1 cannot be given to Surfer: its name holds bytes that are no text").arg(shownFileName(folder)));
        return false;
    }
    // Kept before anything is written, so the next dialog starts in this folder even if the export
    // fails.
    h.setSurferFolder(folder);
    const QDir dir(folder);
    const QString bln = dir.filePath("tmp.bln"), lvl = dir.filePath("tmp.lvl"), dat = dir.filePath("tmp.dat");
    std::string error;
    const PseudoSectionData& d = chart_.data();
    if (!WriteBlankingFile(local(bln), d, axes(), &error) || !WriteLevelFile(local(lvl), d, &error)) {
        report(QStringLiteral("The Surfer files could not be written in %1: %2").arg(folder, QString::fromStdString(error)));
        return false;
    }
    if (!WriteXyzFile(dat)) return false;

    // The user gets one chance to point to the runner. The path is then read back from the host
    // and tested again, so an unsuitable choice ends the command.
    if (!executableFile(h.surferPath())) {
        report(QStringLiteral("Surfer not found !"));
        const QString chosen = openFileDialog ? openFileDialog(QStringLiteral("Surfer scripter (Scripter.exe)")) : QString();
        if (!chosen.isEmpty()) h.setSurferPath(chosen);
        if (!executableFile(h.surferPath())) return false;
    }
    SurferScriptInput in;
    in.dataFile = local(dat);
    in.gridFile = local(dir.filePath("tmp.grd"));
    in.levelFile = local(lvl);
    in.blankingFile = local(bln);
    in.zColumn = 3;
    // The grid is square, with one size derived from the number of points.
    in.numCols = in.numRows = SurferGridSize(d.PointCount);
    in.fillColors = d.FillColors;
    in.lineColors = d.LineColors;
    in.showLine = d.ShowLine;
    in.levelCount = d.LevelCount;
    in.showIsolines = d.ShowIsolines;
    const QString script = dir.filePath("tmp.bas");
    if (!writeTextFileCrLf(local(script), SurferScriptLines(in), &error)) {
        report(QStringLiteral("The file %1 could not be written: %2").arg(script, QString::fromStdString(error)));
        return false;
    }
    // The script path is a separate argument, so spaces in the folder name need no quoting here.
    if (!h.startProgram(h.surferPath(), {QStringLiteral("-x"), script})) {
        report(QStringLiteral("%1 could not be started.").arg(h.surferPath()));
        return false;
    }
    return true;
}

// Writes two files from one chosen name: the background redrawn as a 1000 x 1000 PNG, and a KML
// file that places it.
bool PseudoSectionCommands::ExportKml() {
    ChartImageItem* tool = chart_.BackgroundTool;
    if (!tool || !tool->visible() || !chart_.BackgroundSeries || chart_.BackgroundSeries->count() < 2) return false;
    int filter = 0;
    const QString name = askSaveName(QStringLiteral("kml files (*.kml)"), filter);
    if (name.isEmpty()) return false;
    // The KML names its picture in text.
    if (!isTextFileName(name)) {
        report(QStringLiteral("%1 cannot be named in a KML file: its name holds bytes that are no text").arg(shownFileName(name)));
        return false;
    }
    const QString pngPath = withExtension(name, ".png");
    const QString kmlPath = withExtension(name, ".kml");

    // These are references into the series, so the series must not be changed while they are in
    // use.
    const ChartPointSeries::Point &a = chart_.BackgroundSeries->point(0), &b = chart_.BackgroundSeries->point(1);
    // A ground overlay's picture is north-up and west-left. The chart draws the bitmap with its top
    // row at the top of the plot, which is north unless the axis runs downwards; the vector picture
    // runs from corner 1 to corner 2, wherever those lie.
    const double west = std::min(a.x, b.x), east = std::max(a.x, b.x);
    const double south = std::min(a.y, b.y), north = std::max(a.y, b.y);
    // Maps chart coordinates to pixels 0 to 999, with y counted down from north. With west 100 and
    // east 300, x = 200 gives 999 * 100 / 200 = 499.5. A rectangle without width or height gives 0
    // instead of dividing by zero.
    const auto overlayPoint = [&](const ChartPointSeries::Point& p) {
        return QPointF(east > west ? 999.0 * (p.x - west) / (east - west) : 0.0,
                       north > south ? 999.0 * (north - p.y) / (north - south) : 0.0);
    };
    // Uncovered pixels stay black, which the PNG declares transparent.
    QImage picture(1000, 1000, QImage::Format_RGB32);
    picture.fill(Qt::black);
    {
        QPainter painter(&picture);
        if (tool->showBitmap && !tool->bitmap.isNull())
            painter.drawImage(picture.rect(),
                              tool->bitmap.mirrored(chart_.xAxis->rangeReversed(), chart_.yAxis->rangeReversed()));
        else if (tool->picture)
            ChartImageItem::paintPicture(&painter, *tool->picture, overlayPoint(a), overlayPoint(b), true, true);
    }
    QString error;
    const QByteArray png = Png16Bytes(picture, true, &error);
    if (png.isEmpty()) {
        report(error);
        return false;
    }
    // The picture is written first, so a failure here leaves no new KML file naming a picture that
    // was not saved.
    if (!writeBytes(pngPath, png)) return false;

    PseudoSectionHost& h = host ? *host : defaultHost_;
    const std::int32_t zone = h.utmZone();
    // latLonOf takes the northing before the easting, hence y before x.
    const KmlBox box = KmlBoxOf(h.latLonOf(zone, a.y, a.x), h.latLonOf(zone, b.y, b.x));
    std::string why;
    // Only the bare file name goes into the KML, so the two files must stay in the same folder.
    if (!writeTextFileCrLf(local(kmlPath), KmlFileLines(QFileInfo(pngPath).fileName().toStdString(), box), &why)) {
        report(QStringLiteral("The file %1 could not be written: %2").arg(kmlPath, QString::fromStdString(why)));
        return false;
    }
    return true;
}

// The chart's own entry points only forward to its Commands object, which does the work.
bool TPseudoSection2d::ShowPopupMenu(const QPoint& pos) { return Commands->ShowPopupMenu(pos); }

void TPseudoSection2d::PopupCommand(int index) { Commands->PopupCommand(index); }

} // namespace qv
