// "Send message ": a message to the program's maker, opened from "Send message to us" in the "Help" menu.
#pragma once

#include "app/app_settings.h"

#include <QDialog>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace qv {

/// "Send message ": name, company, e-mail and the text of a message to the program's maker.
/// "Send" accepts the window; closing it otherwise rejects it.
class Tmsjfrm : public QDialog {
    Q_OBJECT
public:
    explicit Tmsjfrm(QWidget* parent = nullptr);

    void setEdits(const MessagingEdits& edits);
    MessagingEdits edits() const;
    QString messageText() const;

    QLineEdit* Edit1 = nullptr; // NAME
    QLineEdit* Edit2 = nullptr; // COMPANY
    QLineEdit* Edit3 = nullptr; // EMAIL
    QPlainTextEdit* Memo1 = nullptr;
    QPushButton* Button1 = nullptr; // "Send"
};

} // namespace qv
