#pragma once

#include "layout/borehole_editing.h"

#include <QDialog>

#include <functional>

class QCustomPlot;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace qv {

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

    /// File choosers and messages; tests replace them. An empty name means cancelled.
    std::function<QString(const QString& filter)> chooseOpenFile;
    std::function<QString(const QString& filter)> chooseSaveFile;
    std::function<void(const QString&)> showMessage;
    std::function<std::optional<QString>(const QString& label, const QString& value)> askText;

    QCustomPlot* Chart1 = nullptr;
    QTableWidget* AdvStringGrid1 = nullptr;
    QTableWidget* StringGrid1 = nullptr;
    QLineEdit* Edit1 = nullptr; ///< horizontal position
    QLineEdit* Edit2 = nullptr; ///< borehole caption
    QLineEdit* Edit3 = nullptr; ///< borehole angle
    PatternPalette Palette = DefaultPatternPalette();
    double DefaultBoreholeWidth = 0.0;

private:
    void cellChanged(int row, int column);
    void fillPalette();
    carotagedata* cur();
    double f() const { return labelFactor_; }

    arcar Boreholes;
    int Current = -1;
    double xmin_ = 0.0, xmax_ = 100.0, labelFactor_ = 1.0;
    bool filling_ = false;
};

} // namespace qv
