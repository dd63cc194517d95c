/*
 * Builds the window for a picture's corner points, its topography switch and its transparent
 * colour. The edits and check boxes are open to the caller, which fills and reads them directly;
 * nothing here checks that an edit holds a number. The colour goes through setColor, which keeps
 * the stored value and the button's look together.
 */
#include "app/ui/picture_corners_dialog.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qv {

Txyzrect::Txyzrect(QWidget* parent) : QDialog(parent) {
    setObjectName("Txyzrect");
    setWindowTitle("Corners");
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    const char* axes[] = {"X", "Y", "Z"};
    // One row per corner, with a label and an edit for each axis: i = 7 gives corner 2 and axis 1,
    // so "Y2" and Edit8 go to row 2, columns 2 and 3.
    for (int i = 0; i < 12; ++i) {
        const int corner = i / 3;
        const int axis = i % 3;
        edits[i] = new QLineEdit("0", this);
        edits[i]->setObjectName(QString("Edit%1").arg(i + 1));
        grid->addWidget(new QLabel(QString("%1%2").arg(axes[axis]).arg(corner), this), corner, axis * 2);
        grid->addWidget(edits[i], corner, axis * 2 + 1);
    }
    layout->addLayout(grid);
    CheckBox1 = new QCheckBox("Insert topography", this);
    CheckBox1->setObjectName("CheckBox1");
    layout->addWidget(CheckBox1);
    auto* colorRow = new QHBoxLayout;
    dfsColorButton1 = new QPushButton(this);
    dfsColorButton1->setObjectName("dfsColorButton1");
    dfsColorButton1->setFixedWidth(48);
    CheckBox2 = new QCheckBox("Transparent color", this);
    CheckBox2->setObjectName("CheckBox2");
    colorRow->addWidget(dfsColorButton1);
    colorRow->addWidget(CheckBox2);
    colorRow->addStretch();
    layout->addLayout(colorRow);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(dfsColorButton1, &QPushButton::clicked, this, [this] {
        const QColor chosen = QColorDialog::getColor(color_, this, "Transparent color");
        // A cancelled colour dialog returns an invalid colour; the present one then stays.
        if (chosen.isValid()) setColor(chosen);
    });
    // Paints the button in the initial white; it must follow the button's creation, because
    // setColor uses it.
    setColor(color_);
}

void Txyzrect::setColor(const QColor& color) {
    color_ = color;
    dfsColorButton1->setStyleSheet(QString("background-color: %1").arg(color.name()));
}

} // namespace qv
