/*
 * Builds the window for picture scales, resolution and font size and moves its values to and from
 * a PictureSettings. The widgets hold the only copy of the values, so settings() reads whatever
 * they show at that moment, however the window was closed.
 */
#include "app/ui/picture_settings_dialog.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QPushButton>
#include <QSpinBox>

namespace qv {

Tprntset::Tprntset(QWidget* parent) : QDialog(parent) {
    setObjectName("Tprntset");
    setWindowTitle("Picture settings");
    auto* layout = new QFormLayout(this);
    auto addSpin = [&](const char* label, const char* name, int low, int high) {
        auto* spin = new QSpinBox(this);
        spin->setObjectName(name);
        spin->setRange(low, high);
        layout->addRow(label, spin);
        return spin;
    };
    SpinEdit1 = addSpin("Vertical scale           1:", "SpinEdit1", 1, 1000000);
    SpinEdit2 = addSpin("Horizontal scale       1:", "SpinEdit2", 1, 1000000);
    SpinEdit3 = addSpin("Print resolution", "SpinEdit3", 10, 2400);
    SpinEdit4 = addSpin("Font size                  +", "SpinEdit4", -20, 72);
    CheckBox1 = new QCheckBox("Automatic", this);
    CheckBox1->setObjectName("CheckBox1");
    layout->addRow(CheckBox1);
    auto* ok = new QPushButton("Ok", this);
    ok->setObjectName("Button1");
    layout->addRow(ok);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    // Starts from the defaults of PictureSettings; without this the scales would stand at 1, the
    // lowest value of their range. All widgets must exist by now.
    setSettings({});
}

// QSpinBox clamps to its range, so a resolution of 5 comes back from settings() as 10.
void Tprntset::setSettings(const PictureSettings& s) {
    SpinEdit1->setValue(s.verticalScale);
    SpinEdit2->setValue(s.horizontalScale);
    SpinEdit3->setValue(s.resolution);
    SpinEdit4->setValue(s.fontSizeIncrease);
    CheckBox1->setChecked(s.automatic);
}

PictureSettings Tprntset::settings() const {
    // Filled by position: the order must match the members of PictureSettings, as swapped int
    // fields would still compile.
    return {SpinEdit1->value(), SpinEdit2->value(), SpinEdit3->value(), SpinEdit4->value(), CheckBox1->isChecked()};
}

} // namespace qv
