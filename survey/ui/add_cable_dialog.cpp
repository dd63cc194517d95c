#include "survey/ui/add_cable_dialog.h"

#include "common/no_value.h"
#include "core/number_text.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>

namespace qv {

namespace {

// No field cable spaces its electrodes farther apart; a larger number is a typing slip, and one
// near the largest double drew the plan over a range whose coordinates no status text could hold.
constexpr double SpacingMax = 100000.0;

double spacingOf(const QString& text) {
    const double v = TextToFloatChecked(text.toStdString(), false, 0, 0);
    // The no-value marker is what unreadable text reads as; it is no spacing anyone means.
    return isNoValue(v) || !(v > 0.0 && v <= SpacingMax) ? NoValue : v;
}

} // namespace

TFormcbl::TFormcbl(QWidget* parent) : QDialog(parent) {
    setObjectName("TFormcbl");
    setWindowTitle("Add cable");
    showMessage = [this](const QString& text) { QMessageBox::warning(this, windowTitle(), text); };
    auto* form = new QFormLayout(this);
    Edit1 = new QLineEdit("5", this);
    Edit1->setObjectName("Edit1");
    SpinEdit1 = new QSpinBox(this);
    SpinEdit1->setObjectName("SpinEdit1");
    SpinEdit1->setRange(16, 256);
    SpinEdit1->setValue(48);
    Button1 = new QPushButton("Create", this);
    Button1->setObjectName("Button1");
    Button1->setDefault(true);
    form->addRow("Spacing", Edit1);
    form->addRow("Numb of electrodes", SpinEdit1);
    form->addRow(Button1);
    connect(Button1, &QPushButton::clicked, this, &TFormcbl::Button1Click);
}

double TFormcbl::spacing() const { return spacingOf(Edit1->text()); }

int TFormcbl::electrodeCount() const { return SpinEdit1->value(); }

void TFormcbl::Button1Click() {
    if (isNoValue(spacing())) {
        showMessage("\"Spacing\" takes a number of metres above 0 and at most 100000 (100 km); \"" + Edit1->text() +
                    "\" is not one");
        return;
    }
    accept();
}

} // namespace qv
