/*
 * Collects a sender's name, company and e-mail and a free text, without sending anything itself.
 * The button merely closes the dialog as accepted, and the contents stay readable through the
 * getters. The three sender fields can be filled in beforehand as one record, while the message
 * text is only read.
 */
#include "app/ui/send_message_dialog.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qv {

Tmsjfrm::Tmsjfrm(QWidget* parent) : QDialog(parent) {
    setObjectName("Tmsjfrm");
    setWindowTitle("Send message ");
    auto* layout = new QVBoxLayout(this);
    auto* fields = new QFormLayout;
    auto addEdit = [&](const char* label, const char* name) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(name);
        fields->addRow(label, edit);
        return edit;
    };
    Edit1 = addEdit("NAME", "Edit1");
    Edit2 = addEdit("COMPANY", "Edit2");
    Edit3 = addEdit("EMAIL", "Edit3");
    layout->addLayout(fields);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName("Memo1");
    layout->addWidget(Memo1, 1);
    auto* note = new QLabel("Messages not in English will be ignored", this);
    note->setObjectName("Label4");
    note->setStyleSheet("color: red");
    layout->addWidget(note);
    Button1 = new QPushButton("Send", this);
    Button1->setObjectName("Button1");
    layout->addWidget(Button1, 0, Qt::AlignRight);
    // Nothing is checked before accepting, so empty fields also end in Accepted. As the dialog's
    // only push button it is also the default one, and Enter in a line edit triggers it.
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    resize(460, 360);
}

void Tmsjfrm::setEdits(const MessagingEdits& e) {
    Edit1->setText(e.name);
    Edit2->setText(e.company);
    Edit3->setText(e.email);
}

// The values are matched by position, so their order must follow the members of MessagingEdits.
MessagingEdits Tmsjfrm::edits() const { return {Edit1->text(), Edit2->text(), Edit3->text()}; }

QString Tmsjfrm::messageText() const { return Memo1->toPlainText(); }

} // namespace qv
