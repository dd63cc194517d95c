// "Add borehole data": boreholes' columns and logs, opened from "Create/Edit borehole data" in "Boreholes".
#pragma once

#include "layout/borehole_editing.h"

#include <QDialog>
#include <QImage>

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QCustomPlot;
class QLineEdit;
class QMenu;
class QPushButton;
class QStatusBar;
class QTableWidget;

namespace qv {

class BoreholeColumnItem;
class ChartImageItem;
class ChartPointSeries;
class ColorButton;
class Tcrsett;
class Texpdfrmlog;

/// "Add borehole data": edits the boreholes on the plane shown as columns on its own chart. The
/// layer grid edits thickness "H", depth "Z" and name of each layer of a lithology column; the
/// buttons add and remove boreholes and layers, step through and sort the boreholes; the file
/// buttons read and write borehole files; "Options" holds the palette file and the column width.
/// Lengths are shown times |label factor|.
class Tbhfrm1 : public QDialog {
    Q_OBJECT
public:
    explicit Tbhfrm1(QWidget* parent = nullptr);

    /// Hands the editor its list (editing layout) and the section's horizontal range.
    void setBoreholes(arcar list, double xmin, double xmax, double labelFactor);
    /// The model section behind the chart: its picture spanning two corners, its vertical range
    /// and its surface line (the columns stand on it).
    void setSectionView(const QImage& picture, complex corner1, complex corner2, double ymin, double ymax,
                        std::function<double(double)> surface);
    /// The section's vertical axis labels: (value + offset) x factor, growing downward when `reversed`.
    void setVerticalLabels(double factor, double offset, bool reversed);
    const arcar& boreholes() const { return Boreholes; }
    int current() const { return Current; }

    void ShowBorehole(int index);
    /// Redraws every flagged column on the chart.
    void DrawBoreholes();

    void AddBoreholeClick();
    void RemoveBoreholeClick();
    void AddLayerClick();
    void DeleteLayerClick();
    void PrevClick();
    void NextClick();
    void SortClick();
    void OpenClick();
    void SaveClick();
    void SavePaletteClick();
    void LoadPaletteClick();
    void SetWidthClick();
    /// "Lithological сolumn mode": the current borehole becomes a lithology column of one layer.
    void LithologyModeClick();
    /// "Logging mode(graphic)": a log read from a text or LAS file, or the settings of the log shown.
    void LoggingModeClick();
    /// 0 lithology mode (the layer grid and the layer buttons work), 1 logging mode.
    void SetEditMode(int mode);
    int editMode() const { return EditMode; }
    /// A ".sec" file's picture behind the chart; false (and a message) when it cannot be read.
    bool LoadSectionBackground(const QString& fileName);
    /// A click on a column picture at chart pixel `pos`: its borehole becomes current and the layer
    /// there the grid's current row; the right button opens the brush editor for that layer.
    /// False when no column lies there.
    bool ColumnMouseDown(Qt::MouseButton button, const QPointF& pos);
    /// A click on the "C" cell of layer `row`: the second click on the same row edits its brush.
    void ColourCellClick(int row);
    /// A right click on the "C" cell of layer `row`: its brush is remembered and the exchange
    /// menu opens at `globalPos`.
    void ColourCellRightClick(int row, const QPoint& globalPos);
    /// The exchange commands: 0 "Exchange P&&C", 1 "Exchange P", 2 "Exchange C".
    void ExchangeClick(int command);
    /// Ctrl+V in the "H" column: the clipboard's thicknesses from the current row on.
    void PasteThicknesses();
    /// A right click on palette cell `cell`: it takes the current layer's pattern and colour.
    void PaletteRightClick(int cell);
    /// File choosers and messages; tests replace them. An empty name means cancelled.
    std::function<QString(const QString& filter)> chooseOpenFile;
    std::function<QString(const QString& filter)> chooseSaveFile;
    std::function<void(const QString&)> showMessage;
    std::function<std::optional<QString>(const QString& label, const QString& value)> askText;
    /// The brush editor: a new (pattern, colour) from the given ones, nullopt when cancelled.
    std::function<std::optional<std::pair<int, int>>(int pattern, int colour)> editBrush;
    /// Asks before a file is replaced; true: go ahead.
    std::function<bool(const QString& question)> askOverwrite;

    QCustomPlot* Chart1 = nullptr;
    QTableWidget* AdvStringGrid1 = nullptr;
    QTableWidget* StringGrid1 = nullptr;
    QLineEdit* Edit1 = nullptr; ///< horizontal position
    QLineEdit* Edit2 = nullptr; ///< borehole caption
    QLineEdit* Edit3 = nullptr; ///< borehole angle
    QPushButton* SpeedButton12 = nullptr; ///< "Lithological сolumn mode"
    QPushButton* SpeedButton13 = nullptr; ///< "Logging mode(graphic)"
    QMenu* ExchangeMenu = nullptr;
    ColorButton* ColorButton1 = nullptr; ///< the chart's background colour
    QStatusBar* StatusBar1 = nullptr;    ///< the position under the mouse
    PatternPalette Palette = DefaultPatternPalette();
    double DefaultBoreholeWidth = 0.0;
    int ExchangePattern = 0, ExchangeColor = 0;
    int LastRow = -1;
    double LasNullValue = 123456789.0;
    /// Created on first use.
    Tcrsett* settingsWindow();
    Texpdfrmlog* logTableWindow();
    /// The section picture behind the chart (hidden until one is set).
    ChartImageItem* BackgroundTool = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void cellChanged(int row, int column);
    /// The text of the chosen file `name` of at most `maxBytes` bytes; false, with a message naming
    /// it, for no regular file (refused before any open), a larger one or one that cannot be read.
    bool readFileText(const QString& name, std::uintmax_t maxBytes, std::string& text);
    void importTextLog(const QString& fileName, const std::string& text);
    void importLasLog(const QString& fileName, const std::string& text);
    void saveColumnPictures(const QString& fileName);
    void showAndDraw();
    double surfaceAt(double x) const;
    QImage columnPicture(std::size_t index, QSize size) const;
    void fillPalette();
    carotagedata* cur();
    double f() const { return labelFactor_; }

    arcar Boreholes;
    int Current = -1;
    double xmin_ = 0.0, xmax_ = 100.0, labelFactor_ = 1.0, labelOffset_ = 0.0;
    double ymin_ = 0.0, ymax_ = 0.0; ///< the section's vertical range; equal: fit the columns
    bool filling_ = false;
    int EditMode = 0;
    std::function<double(double)> surface_;
    std::vector<std::pair<std::size_t, BoreholeColumnItem*>> columns_; ///< drawn column pictures
    Tcrsett* settings_ = nullptr;   // child, made on first use
    Texpdfrmlog* logTable_ = nullptr; // child, made on first use
};

} // namespace qv
