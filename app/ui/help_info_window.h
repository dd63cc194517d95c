// "Help info": the hint of a menu item, shown by a right click on the item in the main window's menus.
#pragma once

#include <QDialog>

class QTextEdit;

namespace qv {

/// "Help info": the hint of a menu item, in blue, in a small window that stays above the others.
class Thlpfrm : public QDialog {
    Q_OBJECT
public:
    explicit Thlpfrm(QWidget* parent = nullptr);

    /// Shows `text` as the window's only line. A hidden window appears above all others where it
    /// was last, at its size.
    void showHint(const QString& text);

    QTextEdit* RichEdit1 = nullptr; // child
};

} // namespace qv
