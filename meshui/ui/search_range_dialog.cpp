/*
 * Lets the user set two node counts from 2 to 200: ask() fills the boxes, runs the dialog modally
 * over its parent and copies the values back when Search accepts it.
 */
#include "meshui/ui/search_range_dialog.h"

#include <QFormLayout>
#include <QPushButton>
#include <QSpinBox>

namespace qv {

Tmmfrm::Tmmfrm(QWidget* parent) : QDialog(parent, Qt::Tool) {
    setObjectName("mmfrm");
    setWindowTitle("Set search range");
    auto* form = new QFormLayout(this);
    SpinEdit1 = new QSpinBox;
    SpinEdit1->setObjectName("SpinEdit1");
    SpinEdit2 = new QSpinBox;
    SpinEdit2->setObjectName("SpinEdit2");
    for (QSpinBox* s : {SpinEdit1, SpinEdit2}) s->setRange(2, 200);
    SpinEdit1->setValue(20);
    SpinEdit2->setValue(40);
    form->addRow("Min grid size", SpinEdit1);
    form->addRow("Max grid size", SpinEdit2);
    auto* search = new QPushButton("Search");
    search->setObjectName("Button1");
    form->addRow(search);
    connect(search, &QPushButton::clicked, this, &QDialog::accept);
}

// The boxes clamp what they are given, so lo = 1 comes back as 2 on Search. When the dialog is
// closed otherwise, lo and hi stay untouched.
bool Tmmfrm::ask(int& lo, int& hi) {
    SpinEdit1->setValue(lo);
    SpinEdit2->setValue(hi);
    if (parentWidget()) move(parentWidget()->geometry().center() - rect().center());
    if (exec() != QDialog::Accepted) return false;
    lo = SpinEdit1->value();
    hi = SpinEdit2->value();
    return true;
}

} // namespace qv
