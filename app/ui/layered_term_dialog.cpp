#include "app/ui/layered_term_dialog.h"

#include "core/number_text.h"
#include "enginelink/inversion_options.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QSpinBox>

#include <cmath>

namespace qv {

Thrzsm::Thrzsm(QWidget* parent) : QDialog(parent) {
    setObjectName("hrzsm");
    setWindowTitle("Extra layered term ");
    auto* form = new QFormLayout(this);
    CheckBox1 = new QCheckBox("  Enable", this);
    CheckBox1->setObjectName("CheckBox1");
    form->addRow(CheckBox1);
    Edit6 = new QLineEdit("1", this);
    Edit6->setObjectName("Edit6");
    form->addRow("  Pushing factor", Edit6);
    SpinEdit1 = new QSpinBox(this);
    SpinEdit1->setObjectName("SpinEdit1");
    SpinEdit1->setRange(0, MaxLayeredTopLayersOff);
    form->addRow("  Num top layers off", SpinEdit1);
    SpinEdit2 = new QSpinBox(this);
    SpinEdit2->setObjectName("SpinEdit2");
    SpinEdit2->setRange(1, 5);
    form->addRow("  Window size", SpinEdit2);
}

void Thrzsm::Fill(const InversionOptions& options) {
    CheckBox1->setChecked(options.LayeredTerm);
    Edit6->setText(QString::fromStdString(FloatToTextDigits(options.LayeredPushingFactor, 1, 1)));
    SpinEdit1->setValue(options.LayeredTopLayersOff);
    SpinEdit2->setValue(options.LayeredWindowSize);
}

void Thrzsm::Take(InversionOptions& options) const {
    options.LayeredTerm = CheckBox1->isChecked();
    const double factor = TextToFloatChecked(Edit6->text().toStdString(), true, 0.0, 1000.0);
    if (!isNoValue(factor) && std::isfinite(factor)) options.LayeredPushingFactor = factor;
    options.LayeredTopLayersOff = SpinEdit1->value();
    options.LayeredWindowSize = SpinEdit2->value();
}

} // namespace qv
