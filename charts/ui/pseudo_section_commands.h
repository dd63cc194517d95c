#pragma once

// The popup commands of a pseudo-section chart: which of the 15 items the menu shows in each
// display mode, and what each does: the value-scale and display switches, the setup dialogs,
// print preview, the picture, XYZ and KML exports, "Draw in Surfer" and the background pictures.
// What a command needs from the program around the chart (the model view's plane, the survey's
// UTM zone, the map service, the model section's picture, the project's background record, the
// Surfer settings) it asks of a PseudoSectionHost, which the main window implements.

#include "charts/multigraph.h"
#include "common/types.h"

#include <QImage>
#include <QObject>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

class QWidget;

namespace qv {

struct bckg;
struct SectionAxes;
class TPseudoSection2d;

/// The popup items in menu order.
enum PopupItem : int {
    PopupLogScale = 0,
    PopupSmoothMode,
    PopupGridPoints,
    PopupColorBar,
    PopupSetup,
    PopupPrintPreview,
    PopupSavePicture,
    PopupSaveXyz,
    PopupEqualScale,
    PopupLoadBackground,
    PopupLoadBingmap,
    PopupRemoveBackground,
    PopupDrawInSurfer,
    PopupCopyModelBackground,
    PopupExportKml,
    PopupItemCount
};

/// What the commands ask of the program around the chart. Every answer has a harmless default
/// for charts that live outside the main window.
class PseudoSectionHost {
public:
    virtual ~PseudoSectionHost() = default;
    /// The model view's plane direction (0 XZ, 1 YZ, 2 XY); -1 when there is none.
    virtual int planeDirection() const { return -1; }
    /// The survey's signed UTM zone.
    virtual std::int32_t utmZone() const { return 30; }
    /// (latitude, longitude) in degrees of a UTM point of `zone`.
    virtual complex latLonOf(std::int32_t zone, double northing, double easting) const;
    /// "UTM zone": the zone confirmed by the user (kept as the survey's) and whether the chart's
    /// coordinates are kilometres. False when there is no such window.
    virtual bool confirmUtmZone(std::int32_t& zone, bool& kilometres);
    /// An aerial picture of the rectangle (corners in UTM metres) for a chart of the given pixel
    /// size; a null image with the reason in `why` when none came.
    virtual QImage aerialMap(double widthPx, double heightPx, std::int32_t zone, double x1, double y1, double x2,
                             double y2, QString* why);
    /// The model section's picture and its two corners; false when there is none.
    virtual bool modelSectionPicture(QImage& picture, complex& corner1, complex& corner2);
    /// The project's record of the last background picture loaded (null: none kept).
    virtual bckg* sectionBackground() { return nullptr; }
    /// The record was changed by a command (the project will ask to be saved).
    virtual void sectionBackgroundChanged() {}
    /// The folder of the project file last opened (beside which moved pictures are looked for).
    virtual QString projectFolder() const { return {}; }
    /// The Surfer script runner and the folder its exchange files go to (both kept by the program).
    virtual QString surferPath() const { return surferPath_; }
    virtual void setSurferPath(const QString& path) { surferPath_ = path; }
    virtual QString surferFolder() const { return surferFolder_; }
    virtual void setSurferFolder(const QString& folder) { surferFolder_ = folder; }
    /// Starts `program` with `arguments` without waiting for it; false when it could not start.
    virtual bool startProgram(const QString& program, const QStringList& arguments);

private:
    QString surferPath_, surferFolder_;
};

class PseudoSectionCommands : public QObject {
    Q_OBJECT
public:
    explicit PseudoSectionCommands(TPseudoSection2d& chart);

    /// Not owned; null: the built-in defaults of PseudoSectionHost.
    PseudoSectionHost* host = nullptr;

    // The dialogs; tests replace them. Each returns the chosen name, empty when cancelled.
    /// Save dialog: `filters` in Qt's form; `filterIndex` is the chosen filter (0-based).
    std::function<QString(const QString& filters, int& filterIndex)> saveFileDialog;
    std::function<QString(const QString& filters)> openFileDialog;
    std::function<QString(const QString& caption, const QString& start)> folderDialog;
    std::function<void(const QString& text)> showMessage;
    /// Runs a modal window (dialogs, print preview); tests replace it to drive the window.
    std::function<int(QWidget& window)> execWindow;

    /// `ShowPopupMenu`: sets the items' visibility and check marks for the display mode and pops
    /// the menu up at `pos` (chart pixels). False when no menu is shown (an unknown mode or the
    /// position inside the plot rectangle).
    bool ShowPopupMenu(const QPoint& pos);
    /// Only the item preparation of ShowPopupMenu (true when a menu would show).
    bool PrepareItems(const QPoint& pos);
    /// `PopupCommand`: the command of item `index`, then the chart's OnPopupCommand.
    void PopupCommand(int index);
    /// The chart the print preview shows (set each time the menu opens).
    TPseudoSection2d* PreviewChart = nullptr;

    // The commands (public so that windows and tests can call them without the menu).
    void ToggleLogScale();
    void ToggleSmoothMode();
    void ToggleGridPoints();
    void ToggleColorBar();
    void OpenSetup();
    void PrintPreview();
    /// "Save picture": BMP, or a 16-bit RGB PNG with the PNG filter; false when nothing was written.
    bool SavePicture();
    bool SaveXyz();
    void ToggleEqualScale();
    /// "Draw in Surfer": the exchange files into the chosen folder, then the script runner.
    bool DrawInSurfer();
    /// "Export to kml file": the background picture as site.png and its overlay as site.kml.
    bool ExportKml();

    // Background pictures.
    bool LoadBackgroundFile();
    bool LoadMapServiceBackground();
    void RemoveBackground();
    bool CopyModelBackground();
    /// Restores the picture of the host's background record (after a project was read); false
    /// when none is shown.
    bool LoadBackground();
    /// Shows `picture` over the rectangle of the two corners (data coordinates).
    void ShowBackgroundPicture(const QImage& picture, const complex& corner1, const complex& corner2);

    /// The colour schemes of the chart's two curve sets (display mode 4).
    multigraph CurveColors[2];
    /// "Graphics setup" of curve set `set` (a Shift + right click on one of its curves).
    void OpenCurveSetup(int set);

    /// The axes facts the exports use.
    SectionAxes axes() const;
    /// `WriteXyzFile`; false with a message on failure.
    bool WriteXyzFile(const QString& path);

private:
    QString askSaveName(const QString& filters, int& filterIndex);
    void report(const QString& text);
    int runModal(QWidget& window);
    bool writeBytes(const QString& path, const QByteArray& bytes);
    bool loadPictureFile(const QString& path, QImage& picture);
    bool askRectangle(double& left, double& top, double& right, double& bottom);
    void afterBackground();

    TPseudoSection2d& chart_;
    PseudoSectionHost defaultHost_;
};

/// The 16-bit RGB PNG bytes (colour type 2) of `image`; with `transparentBlack` black is
/// declared transparent. Empty on failure.
QByteArray Png16Bytes(const QImage& image, bool transparentBlack, QString* error = nullptr);

} // namespace qv
