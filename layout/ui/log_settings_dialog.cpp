/*
 * Moves the display settings of a log between its record and the controls of a dialog. fill()
 * loads five fields and takeBack() writes the same five, so a caller fills, runs the dialog and
 * takes back; until then the record is unchanged. The depth unit stands apart: neither method
 * touches it, and depthFactor() reads it directly.
 */
#include "layout/ui/log_settings_dialog.h"

#include "charts/ui/color_button.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <algorithm>

namespace qv {

namespace {
constexpr const char* LogScaleHint = "Values of 0 and below have no logarithm and are left out of the curve.";
} // namespace

Tcrsett::Tcrsett(QWidget* parent) : QDialog(parent) {
    setObjectName("crsett");
    setWindowTitle("Settings");
    auto* form = new QFormLayout(this);
    CheckBox1 = new QCheckBox("To logarithm", this);
    CheckBox1->setObjectName("CheckBox1");
    CheckBox1->setToolTip(LogScaleHint);
    form->addRow(CheckBox1);
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName("ComboBox1");
    ComboBox1->addItems({"common limits", "common limits/med", "med"});
    form->addRow("Type of norming", ComboBox1);
    SpinEdit1 = new QSpinBox(this);
    SpinEdit1->setObjectName("SpinEdit1");
    // The spin box clamps to this range, so a data index of 7 is shown as 5 and comes back from
    // takeBack() as 5.
    SpinEdit1->setRange(0, 5);
    form->addRow("Data index", SpinEdit1);
    dfsColorButton1 = new ColorButton(this);
    dfsColorButton1->setObjectName("dfsColorButton1");
    form->addRow("Color", dfsColorButton1);
    ComboBox2 = new QComboBox(this);
    ComboBox2->setObjectName("ComboBox2");
    ComboBox2->addItems({"m", "km", "ft"});
    form->addRow("Depth units", ComboBox2);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName("Edit1");
    form->addRow("Title", Edit1);
    Button1 = new QPushButton("Close", this);
    Button1->setObjectName("Button1");
    form->addRow(Button1);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
}

void Tcrsett::fill(const carotagedata& c) {
    CheckBox1->setChecked(c.tolog);
    const std::size_t out = LogScaleLeftOut(c);
    // Built from the constant each time, so counts of an earlier log do not pile up.
    QString hint = LogScaleHint;
    if (out > 0) hint += QString(" Here %1 of the %2 values are left out.").arg(out).arg(c.curve.size());
    CheckBox1->setToolTip(hint);
    // An index outside the list would leave nothing selected, and takeBack() would then store -1.
    ComboBox1->setCurrentIndex(std::clamp(c.norming, 0, 2));
    SpinEdit1->setValue(c.dataindex);
    dfsColorButton1->setColor(static_cast<TColor>(c.color));
    Edit1->setText(QString::fromStdString(c.caption));
}

void Tcrsett::takeBack(carotagedata& c) const {
    c.tolog = CheckBox1->isChecked();
    c.norming = ComboBox1->currentIndex();
    c.dataindex = SpinEdit1->value();
    c.color = static_cast<std::int32_t>(dfsColorButton1->color());
    c.caption = Edit1->text().toStdString();
}

// Multiplying a depth by this gives metres: 2 km becomes 2000 and 10 ft becomes 3.048.
double Tcrsett::depthFactor() const {
    switch (ComboBox2->currentIndex()) {
    case 1: return 1000.0;
    case 2: return 0.3048;
    default: return 1.0;
    }
}

} // namespace qv
