/*
 * Builds an always-on-top dialog with a two by two grid of empty contour sections, whose nested
 * splitters let the user resize rows and columns.
 */
#include "app/ui/buffer_sections_dialog.h"

#include "charts/ui/pseudo_section_2d.h"

#include <QSplitter>
#include <QVBoxLayout>

namespace qv {

Tbufffrm::Tbufffrm(QWidget* parent) : QDialog(parent) {
    setObjectName("Tbufffrm");
    setWindowTitle("Sections from buffer");
    setWindowFlag(Qt::WindowStaysOnTopHint);
    auto* rows = new QSplitter(Qt::Vertical, this);
    rows->setObjectName("Splitter1");
    for (int row = 0; row < 2; ++row) {
        auto* pair = new QSplitter(Qt::Horizontal, rows);
        for (int column = 0; column < 2; ++column) {
            // Row by row numbering: row 1, column 0 gives index 2, which carries the object name
            // PseudoSection2d3.
            const int k = row * 2 + column;
            sections[k] = new TPseudoSection2d(pair);
            sections[k]->setObjectName(QString("PseudoSection2d%1").arg(k + 1));
        }
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(rows);
    resize(900, 640);
}

} // namespace qv
