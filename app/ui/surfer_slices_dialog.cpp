/*
 * Proposes slice depths in an editable table and hands back those kept when the user presses the
 * button. Changing the slice count or the surface option asks for the model's depth range again
 * and refills the table. The range of the last refill is remembered, and the button's handler
 * passes it on with the table's texts to select the depths. The grid sizes and the "3D" box are
 * only held for the caller to read.
 */
#include "app/ui/surfer_slices_dialog.h"

#include "app/project_summary.h"
#include "core/number_text.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace qv {

namespace {

QTableWidgetItem* cell(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

} // namespace

Tsrffrm::Tsrffrm(QWidget* parent) : QDialog(parent) {
    setObjectName("Tsrffrm");
    auto* layout = new QVBoxLayout(this);
    StringGrid1 = new QTableWidget(0, 2, this);
    StringGrid1->setObjectName("StringGrid1");
    StringGrid1->setHorizontalHeaderLabels({"N", "Depth"});
    StringGrid1->verticalHeader()->hide();
    StringGrid1->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(StringGrid1, 1);

    auto* fields = new QFormLayout;
    auto addSpin = [&](const char* label, const char* name, int low, int high, int value) {
        auto* spin = new QSpinBox(this);
        spin->setObjectName(name);
        spin->setRange(low, high);
        spin->setValue(value);
        fields->addRow(label, spin);
        return spin;
    };
    SpinEdit1 = addSpin("X grid number", "SpinEdit1", 2, 1000, 50);
    SpinEdit2 = addSpin("Y grid number", "SpinEdit2", 2, 1000, 50);
    SpinEdit3 = addSpin("Number of slices to plot", "SpinEdit3", 1, 100, 5);
    CheckBox1 = new QCheckBox("3D", this);
    CheckBox1->setObjectName("CheckBox1");
    CheckBox2 = new QCheckBox("From surface", this);
    CheckBox2->setObjectName("CheckBox2");
    fields->addRow(CheckBox1);
    fields->addRow(CheckBox2);
    layout->addLayout(fields);
    Button1 = new QPushButton("Build", this);
    Button1->setObjectName("Button1");
    layout->addWidget(Button1);

    // The start values were set before these connections, so construction leaves the table empty.
    // It is first filled by a call of SetSliceDepths or a change of either control, and
    // modelDepthRange should be assigned by then.
    connect(SpinEdit3, &QSpinBox::valueChanged, this, [this](int count) { SetSliceDepths(count); });
    connect(CheckBox2, &QCheckBox::toggled, this, [this] { SetSliceDepths(SpinEdit3->value()); });
    connect(Button1, &QPushButton::clicked, this, &Tsrffrm::build);
    resize(300, 460);
}

// Replaces every row, so depths typed by hand are lost whenever the count or the surface option
// changes.
void Tsrffrm::SetSliceDepths(int count) {
    std::tie(top_, bottom_) = modelDepthRange ? modelDepthRange(CheckBox2->isChecked()) : std::pair(0.0, 0.0);
    const std::vector<double> proposed = SliceDepths(top_, bottom_, count);
    // The row count follows the list returned, not `count`. Numbering starts at 0, so five depths
    // are rows 0 to 4.
    StringGrid1->setRowCount(static_cast<int>(proposed.size()));
    for (int k = 0; k < static_cast<int>(proposed.size()); ++k) {
        StringGrid1->setItem(k, 0, cell(QString::number(k)));
        // The table owns its items, and setItem deletes the one it replaces.
        StringGrid1->setItem(k, 1, cell(QString::fromStdString(FloatToTextDigits(proposed[k], 2, 1))));
    }
}

void Tsrffrm::build() {
    std::vector<std::string> rows;
    for (int k = 0; k < StringGrid1->rowCount(); ++k) {
        const QTableWidgetItem* item = StringGrid1->item(k, 1);
        // A missing or blank cell goes in as an empty string, leaving KeptSliceDepths to decide
        // which rows count as depths.
        rows.push_back(item ? item->text().trimmed().toStdString() : std::string());
    }
    // The depths come from the displayed text, not from the proposed numbers, and are stored
    // before accept() so that they are ready when the dialog returns.
    depths_ = KeptSliceDepths(rows, top_, bottom_);
    accept();
}

} // namespace qv
