#pragma once

// The "Color palette" dialog: edits one palette in place (there is no Cancel). Ticks are added
// with Ctrl+click, removed with Ctrl+click or the Delete key, dragged with the mouse and
// recoloured from the colour grid; predefined palettes, ".csf"/".clr" loading and ".csf" saving.
// An opener may show the values the palette colours on a strip under the bar.

#include "charts/grad_palette.h"
#include "charts/palette_tick_editor.h"

#include <QDialog>

class QCheckBox;
class QCustomPlot;
class QComboBox;
class QLabel;
class QSpinBox;
class QTableWidget;

namespace qv {

class PaletteImage;

class Tgradfrmsetup : public QDialog {
    Q_OBJECT
public:
    /// `palette` is borrowed and edited directly; it must outlive the dialog.
    explicit Tgradfrmsetup(TGradPalette& palette, QWidget* parent = nullptr);

    /// The histogram drawn over the bar (at least 12 entries to be shown); the opener fills it
    /// before showing the dialog.
    arofintM PaletteHistogram;

    /// Puts the palette's step settings into the controls and draws the bar.
    void LoadPalette();
    /// Redraws the bar.
    void DrawPalette();
    /// Shows the value-axis strip under the bar, from `lo` (the 0 % end) to `hi`.
    void ShowValueAxis(double lo, double hi, bool logarithmic);
    /// Index 0..255 of the first colour-grid entry equal to `color`, or -1.
    int FindGridColor(TColor color) const;

    TGradPalette& palette() { return palette_; }
    PaletteTickEditor& ticks() { return ticks_; }
    PaletteImage* image() const { return image_; }
    QComboBox* predefinedList() const { return predefined_; }
    QTableWidget* colorGrid() const { return grid_; }
    QCheckBox* continuousBox() const { return continuous_; }
    QSpinBox* stepEdit() const { return steps_; }
    QCustomPlot* valueAxis() const { return axis_; }

    /// Loads a ".csf" or ".clr" file into the palette; reports a failure and keeps the palette.
    bool loadFile(const QString& path);
    /// Saves the palette as ".csf" (the extension is replaced); reports a failure.
    bool saveFile(const QString& path);

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void updateStepControls();
    void deleteSelectedTick();
    void selectGridColorOfTick();

    TGradPalette& palette_; // borrowed: the caller's palette, edited in place
    PaletteTickEditor ticks_;
    PaletteImage* image_ = nullptr;
    QCustomPlot* axis_ = nullptr;
    QComboBox* predefined_ = nullptr;
    QTableWidget* grid_ = nullptr;
    QCheckBox* continuous_ = nullptr;
    QSpinBox* steps_ = nullptr;
    QLabel* stepsLabel_ = nullptr;
};

/// The 344 x 49 bar of the palette dialog: tick strip on top, colour bar below.
class PaletteImage : public QWidget {
    Q_OBJECT
public:
    explicit PaletteImage(Tgradfrmsetup& dialog);
    /// Horizontal pixel of a position in per cent.
    int pixelOf(double percent) const;

signals:
    void tickChosen(int tick);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    double percentOf(int x) const;
    Tgradfrmsetup& dialog_; // the owning dialog
};

} // namespace qv
