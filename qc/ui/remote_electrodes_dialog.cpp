/*
 * Carries electrode positions as plain text between a caller and an editable grid. The caller
 * fills the grid with setRows, the user edits the X and Y cells, and rows reads them back; the
 * texts are not parsed as numbers here. OK and Cancel both leave the cells as typed, so the dialog
 * result decides whether the edits count.
 */
#include "qc/ui/remote_electrodes_dialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

namespace qv {

Trmtfrm::Trmtfrm(QWidget* parent) : QDialog(parent) {
    setObjectName("Trmtfrm");
    setWindowTitle("Remote electrodes");
    resize(281, 497);
    AdvStringGrid1 = new QTableWidget(0, 3, this);
    AdvStringGrid1->setObjectName("AdvStringGrid1");
    AdvStringGrid1->setHorizontalHeaderLabels({"#", "X", "Y"});
    AdvStringGrid1->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    AdvStringGrid1->verticalHeader()->hide();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &Trmtfrm::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &Trmtfrm::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(AdvStringGrid1);
    layout->addWidget(buttons);
}

void Trmtfrm::setRows(const std::vector<std::array<std::string, 2>>& positions) {
    QTableWidget& g = *AdvStringGrid1;
    g.clearContents();
    g.setRowCount(static_cast<int>(positions.size()));
    for (int r = 0; r < g.rowCount(); ++r) {
        const auto& p = positions[static_cast<std::size_t>(r)];
        const QString texts[3] = {QString::number(r + 1), QString::fromStdString(p[0]), QString::fromStdString(p[1])};
        for (int c = 0; c < 3; ++c) {
            // The grid takes ownership of the item at setItem, so nothing here deletes it.
            auto* item = new QTableWidgetItem(texts[c]);
            item->setTextAlignment(Qt::AlignCenter);
            // The number column is read-only because rows leaves it out: an edit there would be
            // lost.
            if (c == 0) item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            g.setItem(r, c, item);
        }
    }
}

std::vector<std::array<std::string, 2>> Trmtfrm::rows() const {
    std::vector<std::array<std::string, 2>> out;
    const QTableWidget& g = *AdvStringGrid1;
    for (int r = 0; r < g.rowCount(); ++r) {
        std::array<std::string, 2> row;
        // Column c + 1 skips the number. A cell without an item yields an empty string, so the
        // result keeps one entry per grid row.
        for (int c = 0; c < 2; ++c)
            if (const QTableWidgetItem* item = g.item(r, c + 1)) row[static_cast<std::size_t>(c)] = item->text().toStdString();
        out.push_back(row);
    }
    return out;
}

void Trmtfrm::accept() {
    // An unset onAccept counts as consent. Returning early skips the base call, which would hide
    // the dialog and set its result.
    if (onAccept && !onAccept()) return;
    QDialog::accept();
}

} // namespace qv
