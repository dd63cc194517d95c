#pragma once

// The "Edit levels" window: a grid of the contour levels with their band and line colours and
// visibility; single values and colours are edited in place, "Automatic" respaces all levels,
// the colour headers open the palette dialog, and level files are loaded and saved.

#include "charts/contour_levels.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QTableWidget;
class QTableWidgetItem;

namespace qv {

/// The "Automatic" window: minimal and maximal value and a logarithmic choice.
class Tmimalevfrm : public QDialog {
    Q_OBJECT
public:
    explicit Tmimalevfrm(QWidget* parent = nullptr);
    QLineEdit* minEdit = nullptr;
    QLineEdit* maxEdit = nullptr;
    QCheckBox* logarithmic = nullptr;
};

class Tcontsetfrm : public QDialog {
    Q_OBJECT
public:
    enum Column { ColNumber = 0, ColFill = 1, ColLine = 2, ColLevel = 3, ColVisible = 4 };

    explicit Tcontsetfrm(QWidget* parent = nullptr);

    /// The lists the window edits; the opener fills them (and the borrowed palettes) before
    /// calling FillGrid and reads them back afterwards.
    LevelEditorData data;
    /// The section spaces its levels logarithmically (the histogram follows).
    bool LevelsLogarithmic = false;
    /// The section's values, for the histogram of the palette dialog.
    arofdoubleM LevelDataValues;

    /// One grid row per level: number, colours, level * Factor and the visibility box.
    void FillGrid();
    /// Reads a level file; a failure is reported and the levels stay as they were.
    bool LoadLevels(const QString& path);
    /// Writes the LVL2 file (extension ".lvl"); a failure is reported.
    bool SaveLevels(const QString& path);
    /// The "Automatic" window; on Apply the levels are respaced.
    void OpenAutomatic();
    /// Applies the values of a confirmed "Automatic" window.
    void ApplyAutomatic(const Tmimalevfrm& window);
    /// The palette dialog for the fill (true) or line colours; afterwards the colours are taken
    /// from the palette.
    void OpenPaletteDialog(bool fill);

    QTableWidget* grid() const { return grid_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void levelEdited(QTableWidgetItem* item);
    void setAllVisible(bool visible);
    void editCellColor(int row, int column, bool upperHalf);

    QTableWidget* grid_ = nullptr;
    bool filling_ = false;
};

} // namespace qv
