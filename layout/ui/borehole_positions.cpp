#include "layout/ui/borehole_positions.h"

#include "core/number_text.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>

namespace qv {

BoreholePositionsDialog::BoreholePositionsDialog(QWidget* parent) : QDialog(parent) {
    setObjectName("BoreholePositions");
    setWindowTitle("Locations");
    resize(420, 360);
    auto* layout = new QVBoxLayout(this);
    AdvStringGrid1 = new QTableWidget(0, 3, this);
    AdvStringGrid1->setObjectName("AdvStringGrid1");
    AdvStringGrid1->setHorizontalHeaderLabels({"Caption", "X", "Y"});
    AdvStringGrid1->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(AdvStringGrid1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::accept);
    layout->addWidget(buttons);
}

void BoreholePositionsDialog::fill(const arcar& list) {
    AdvStringGrid1->setRowCount(static_cast<int>(list.size()));
    for (int r = 0; r < static_cast<int>(list.size()); ++r) {
        const carotagedata& c = list[static_cast<std::size_t>(r)];
        auto* caption = new QTableWidgetItem(QString::fromStdString(c.caption));
        caption->setFlags(caption->flags() & ~Qt::ItemIsEditable);
        AdvStringGrid1->setItem(r, 0, caption);
        AdvStringGrid1->setItem(r, 1, new QTableWidgetItem(QString::fromStdString(FloatToTextDigits(c.xplan, 1, 1))));
        AdvStringGrid1->setItem(r, 2, new QTableWidgetItem(QString::fromStdString(FloatToTextDigits(c.yplan, 1, 1))));
    }
}

void BoreholePositionsDialog::takeBack(arcar& list) const {
    const auto read = [&](int row, int column, double& into) {
        const QTableWidgetItem* item = AdvStringGrid1->item(row, column);
        if (!item) return;
        const double v = TextToFloatChecked(item->text().trimmed().toStdString(), false, 0, 0);
        if (v != 123456789.0 && std::isfinite(v)) into = v;
    };
    for (int r = 0; r < AdvStringGrid1->rowCount() && r < static_cast<int>(list.size()); ++r) {
        read(r, 1, list[static_cast<std::size_t>(r)].xplan);
        read(r, 2, list[static_cast<std::size_t>(r)].yplan);
    }
}

} // namespace qv
