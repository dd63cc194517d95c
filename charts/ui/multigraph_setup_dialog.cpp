/*
 * Edits the colour scheme of a curve set in a modal dialog. The constructor copies the settings
 * into controls, and ShowMultigraphSetup calls apply() only after OK, so Cancel leaves the set as
 * it was. The set is held by reference and must outlive the dialog.
 */
#include "charts/ui/multigraph_setup_dialog.h"

#include "charts/ui/color_button.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QSpinBox>

namespace qv {

MultigraphSetupDialog::MultigraphSetupDialog(multigraph& set, QWidget* parent) : QDialog(parent), set_(set) {
    setObjectName("MultigraphSetupDialog");
    setWindowTitle("Graphics setup");
    auto* form = new QFormLayout(this);
    ModeBox = new QComboBox(this);
    ModeBox->addItems({"Interpolate", "Constant", "Random"});
    // The list index is the Mode value itself, so the order of the entries must not change:
    // "Constant" is 1.
    ModeBox->setCurrentIndex(set.Mode);
    form->addRow("Colors", ModeBox);
    auto* palette = new QHBoxLayout;
    for (std::size_t i = 0; i < PaletteButtons.size(); ++i) {
        PaletteButtons[i] = new ColorButton(this);
        PaletteButtons[i]->setColor(set.PaletteColors[i]);
        palette->addWidget(PaletteButtons[i]);
    }
    form->addRow("Palette", palette);
    ContinuousBox = new QCheckBox("Continuous", this);
    ContinuousBox->setChecked(set.Continuous != 0);
    StepsBox = new QSpinBox(this);
    // The range comes before the value, because a new QSpinBox stops at 99 and would cut 100. A
    // stored 1 shows as 2, and OK then saves 2.
    StepsBox->setRange(2, 100);
    StepsBox->setValue(set.Steps);
    auto* steps = new QHBoxLayout;
    steps->addWidget(ContinuousBox);
    steps->addWidget(StepsBox);
    form->addRow("Steps", steps);
    ConstantButton = new ColorButton(this);
    ConstantButton->setColor(set.ConstantColor);
    form->addRow("Constant color", ConstantButton);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    form->addRow(buttons);
    // OK only closes the dialog; whoever runs it has to call apply().
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void MultigraphSetupDialog::apply() {
    set_.Mode = ModeBox->currentIndex();
    for (std::size_t i = 0; i < PaletteButtons.size(); ++i) set_.PaletteColors[i] = PaletteButtons[i]->color();
    set_.Continuous = ContinuousBox->isChecked() ? 1 : 0;
    set_.Steps = StepsBox->value();
    set_.ConstantColor = ConstantButton->color();
    // Comes last so that the colours are computed from all the new settings.
    set_.UpdateColors();
}

bool ShowMultigraphSetup(multigraph& set, QWidget* parent) {
    MultigraphSetupDialog dialog(set, parent);
    if (dialog.exec() != QDialog::Accepted) return false;
    dialog.apply();
    return true;
}

} // namespace qv
