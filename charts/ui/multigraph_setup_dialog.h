#pragma once

// "Graphics setup": the colour scheme of a set of curves (multigraph) edited in a small dialog.

#include "charts/multigraph.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QSpinBox;

namespace qv {

class ColorButton;

class MultigraphSetupDialog : public QDialog {
    Q_OBJECT
public:
    /// Shows `set`'s settings; `set` (borrowed) changes only on OK.
    MultigraphSetupDialog(multigraph& set, QWidget* parent = nullptr);

    QComboBox* ModeBox = nullptr;       ///< "Interpolate", "Constant", "Random"
    QCheckBox* ContinuousBox = nullptr; ///< interpolated palette (else stepped)
    QSpinBox* StepsBox = nullptr;
    std::array<ColorButton*, 4> PaletteButtons{};
    ColorButton* ConstantButton = nullptr;

    /// Writes the controls into the set and recomputes its colours.
    void apply();

private:
    multigraph& set_;
};

/// `multigraph.ShowSetup`: the dialog, modal; true when the set changed (OK).
bool ShowMultigraphSetup(multigraph& set, QWidget* parent);

} // namespace qv
