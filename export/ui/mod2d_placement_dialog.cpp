#include "export/ui/mod2d_placement_dialog.h"

#include "common/no_value.h"
#include "core/number_text.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace qv {

namespace {

double fieldValue(const QLineEdit* e) { return TextToFloatChecked(e->text().toStdString(), true, 0.0, 0.0); }

} // namespace

Mod2dPlacementDialog::Mod2dPlacementDialog(QWidget* parent) : QDialog(parent) {
    setObjectName("Mod2dPlacementDialog");
    auto* grid = new QGridLayout(this);
    QLineEdit** edits[] = {&Edit1, &Edit2, &Edit3, &Edit4};
    const char* labels[] = {"  X0", "  Y0", "  X1", "  Y1"};
    for (int n = 0; n < 4; ++n) {
        *edits[n] = new QLineEdit(this);
        (*edits[n])->setObjectName(QString("Edit%1").arg(n + 1));
        grid->addWidget(new QLabel(labels[n], this), n / 2, (n % 2) * 2);
        grid->addWidget(*edits[n], n / 2, (n % 2) * 2 + 1);
        connect(*edits[n], &QLineEdit::textChanged, this, &Mod2dPlacementDialog::checkFields);
    }
    CheckBox1 = new QCheckBox("  Insert topography", this);
    CheckBox1->setObjectName("CheckBox1");
    CheckBox2 = new QCheckBox("Use all points", this);
    CheckBox2->setObjectName("CheckBox2");
    grid->addWidget(CheckBox1, 2, 0, 1, 2);
    grid->addWidget(CheckBox2, 2, 2, 1, 2);
    Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    grid->addWidget(Buttons, 3, 0, 1, 4);
    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void Mod2dPlacementDialog::setPlacement(const QString& fileName, const Mod2dPlacement& placement) {
    placement_ = placement;
    setWindowTitle("Set line " + QFileInfo(fileName).fileName());
    const complex first = placement.polyline.empty() ? complex{} : placement.polyline.front();
    const complex last = placement.polyline.empty() ? complex{} : placement.polyline.back();
    auto text = [](double v) { return QString::fromStdString(FloatToTextDigits(v, 1, 1)); };
    Edit1->setText(text(first.re));
    Edit2->setText(text(first.im));
    Edit3->setText(text(last.re));
    Edit4->setText(text(last.im));
    CheckBox1->setChecked(placement.insertTopography);
    CheckBox2->setChecked(placement.useAllPoints);
    checkFields();
}

Mod2dPlacement Mod2dPlacementDialog::placement() const {
    Mod2dPlacement p = placement_;
    if (p.polyline.size() < 2) p.polyline.resize(2);
    p.polyline.front() = {fieldValue(Edit1), fieldValue(Edit2)};
    p.polyline.back() = {fieldValue(Edit3), fieldValue(Edit4)};
    p.insertTopography = CheckBox1->isChecked();
    p.useAllPoints = CheckBox2->isChecked();
    return p;
}

void Mod2dPlacementDialog::checkFields() {
    bool ok = true;
    for (const QLineEdit* e : {Edit1, Edit2, Edit3, Edit4}) ok = ok && !isNoValue(fieldValue(e));
    Buttons->button(QDialogButtonBox::Ok)->setEnabled(ok);
}

} // namespace qv
