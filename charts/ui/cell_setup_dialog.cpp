/*
 * Shows one model section cell's value and limits for editing and writes them back to the section.
 * The caller sets Section, CellCol and CellRow and then calls LoadCell, which fills the fields and
 * remembers what it showed in shown_. Apply runs ApplyCell, which hands the edited texts together
 * with shown_ to ApplyCellSetup, and the dialog closes only when nothing was refused.
 */
#include "charts/ui/cell_setup_dialog.h"

#include "charts/ui/model_section_2d.h"
#include "charts/ui/window_placement.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace qv {

TCellSetup& TCellSetup::Shared() { return SharedWindow<TCellSetup>(); }

TCellSetup::TCellSetup(QWidget* parent) : QDialog(parent, Qt::Tool) {
    setWindowTitle(tr("Cell setup"));
    setFixedSize(215, 249);
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(tr("Selected cell parameters"), this);
    auto* grid = new QGridLayout(group);
    // Edit and box are references to the member pointers, so each call also sets the members that
    // LoadCell and ApplyCell use. The edits are numbered from the bottom row up: Edit3 is the
    // value, Edit1 the maximum.
    auto row = [&](int r, const QString& label, QLineEdit*& edit, QCheckBox*& box, const char* editName,
                   const char* boxName) {
        edit = new QLineEdit(group);
        edit->setObjectName(QString::fromLatin1(editName));
        box = new QCheckBox(group);
        box->setObjectName(QString::fromLatin1(boxName));
        grid->addWidget(new QLabel(label, group), r, 0);
        grid->addWidget(edit, r, 1);
        grid->addWidget(box, r, 2);
    };
    row(0, tr(" Value"), Edit3, CheckBox1, "Edit3", "CheckBox1");
    row(1, tr(" Min value"), Edit2, CheckBox4, "Edit2", "CheckBox4");
    row(2, tr(" Max value"), Edit1, CheckBox5, "Edit1", "CheckBox5");
    RangeLabel = new QLabel(group);
    RangeLabel->setObjectName("RangeLabel");
    RangeLabel->setWordWrap(true);
    grid->addWidget(RangeLabel, 3, 0, 1, 3);
    layout->addWidget(group);
    layout->addStretch();
    auto* buttons = new QHBoxLayout;
    abcPicBtn1 = new QPushButton(tr("Apply"), this);
    abcPicBtn1->setObjectName("abcPicBtn1");
    abcPicBtn2 = new QPushButton(tr("Cancel"), this);
    abcPicBtn2->setObjectName("abcPicBtn2");
    buttons->addWidget(abcPicBtn1);
    buttons->addWidget(abcPicBtn2);
    layout->addLayout(buttons);
    connect(abcPicBtn1, &QPushButton::clicked, this, [this] {
        // A refused entry leaves the dialog open with the typed texts, so they can be corrected.
        if (ApplyCell()) accept();
    });
    connect(abcPicBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

void TCellSetup::LoadCell() {
    // The dialog is shared and can outlive a section; the QPointer turns null when the section is
    // destroyed.
    if (!Section) return;
    // Must run again whenever the section or cell changes, or the fields and shown_ still describe
    // the previous cell while ApplyCell writes to the new one.
    shown_ = LoadCellSetup(Section->data(), CellCol, CellRow);
    Edit3->setText(QString::fromStdString(shown_.value));
    Edit2->setText(QString::fromStdString(shown_.min));
    Edit1->setText(QString::fromStdString(shown_.max));
    RangeLabel->setText(tr("Each takes %1; \"*\" in both limits for none").arg(QString::fromStdString(shown_.takes)));
    for (QCheckBox* box : {CheckBox1, CheckBox4, CheckBox5}) {
        // For a cell outside the selection the boxes are cleared as well as disabled, so a tick
        // left from an earlier cell cannot reach ApplyCell.
        box->setChecked(shown_.selected);
        box->setEnabled(shown_.selected);
    }
}

bool TCellSetup::ApplyCell() {
    // With the section gone there is nothing to write; true lets Apply close the dialog.
    if (!Section) return true;
    CellSetupEntry entry;
    entry.value = Edit3->text().toStdString();
    entry.min = Edit2->text().toStdString();
    entry.max = Edit1->text().toStdString();
    entry.allValue = CheckBox1->isChecked();
    entry.allMin = CheckBox4->isChecked();
    entry.allMax = CheckBox5->isChecked();
    const std::string refused = ApplyCellSetup(Section->data(), CellCol, CellRow, entry, shown_);
    if (refused.empty()) return true;
    const QString text = QString::fromStdString(refused);
    // A section with its own ShowMessage handler takes over the report; the modal box is the
    // fallback.
    if (Section->ShowMessage)
        Section->ShowMessage(text);
    else
        QMessageBox::warning(this, windowTitle(), text);
    return false;
}

} // namespace qv
