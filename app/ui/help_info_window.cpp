/*
 * Shows a short read-only hint in blue in a tool window that stays on top; showHint replaces the
 * text and opens the window if needed.
 */
#include "app/ui/help_info_window.h"

#include <QTextEdit>
#include <QVBoxLayout>

namespace qv {

Thlpfrm::Thlpfrm(QWidget* parent) : QDialog(parent) {
    setObjectName("Thlpfrm");
    setWindowTitle("Help info");
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
    RichEdit1 = new QTextEdit(this);
    RichEdit1->setObjectName("RichEdit1");
    RichEdit1->setReadOnly(true);
    QFont font("Arial");
    font.setStyleHint(QFont::SansSerif);
    RichEdit1->setFont(font);
    QPalette palette = RichEdit1->palette();
    palette.setColor(QPalette::Text, Qt::blue);
    RichEdit1->setPalette(palette);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(RichEdit1);
    resize(360, 90);
}

void Thlpfrm::showHint(const QString& text) {
    RichEdit1->setPlainText(text);
    // A window already on screen only changes its text, so it is not raised again with each new
    // hint.
    if (isVisible()) return;
    show();
    raise();
}

} // namespace qv
