/*
 * Builds a small dialog of four text fields, each starting at "0", with two check boxes, and hands
 * Enter presses in the fields to a callback. The constructor installs the dialog as event filter
 * on each field, which is how eventFilter gets a key before the field does.
 */
#include "charts/ui/rectangle_dialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

namespace qv {

Trectfrm::Trectfrm(QWidget* parent) : QDialog(parent) {
    setObjectName("Trectfrm");
    setWindowTitle("Set rectangle");
    auto* grid = new QGridLayout(this);
    // edit refers to the member pointer itself, so row sets Edit1 to Edit4 and only the label has
    // to be returned.
    auto row = [&](int r, const char* caption, const char* labelName, QLineEdit*& edit, const char* editName) {
        auto* label = new QLabel(caption, this);
        label->setObjectName(labelName);
        edit = new QLineEdit("0", this);
        edit->setObjectName(editName);
        edit->installEventFilter(this);
        grid->addWidget(label, r, 0);
        grid->addWidget(edit, r, 1);
        return label;
    };
    abcSuperLabel7 = row(0, "  Left", "abcSuperLabel7", Edit1, "Edit1");
    abcSuperLabel8 = row(1, "  Top", "abcSuperLabel8", Edit2, "Edit2");
    abcSuperLabel9 = row(2, "  Right", "abcSuperLabel9", Edit3, "Edit3");
    abcSuperLabel1 = row(3, "  Bottom", "abcSuperLabel1", Edit4, "Edit4");
    abcSuperLabel2 = new QLabel("  Insert topography", this);
    abcSuperLabel2->setObjectName("abcSuperLabel2");
    CheckBox2 = new QCheckBox(this);
    CheckBox2->setObjectName("CheckBox2");
    grid->addWidget(abcSuperLabel2, 4, 0);
    grid->addWidget(CheckBox2, 4, 1);
    CheckBox1 = new QCheckBox("Transparent white", this);
    CheckBox1->setObjectName("CheckBox1");
    CheckBox1->hide();
    grid->addWidget(CheckBox1, 5, 0, 1, 2);
}

// The window sees the keys before its fields: Enter goes to the opener's handler.
bool Trectfrm::eventFilter(QObject* watched, QEvent* event) {
    // Without a handler Enter takes its normal path. With one, the press is consumed after the
    // call, so neither the field nor a default button reacts, and closing the window is left to
    // the handler.
    if (event->type() == QEvent::KeyPress && OnEnterKey) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            OnEnterKey(key);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace qv
