#include "layout/ui/borehole_positions.h"

#include "core/number_text.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QMessageBox>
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
    connect(AdvStringGrid1, &QTableWidget::itemChanged, this, &BoreholePositionsDialog::cellEdited);
}

namespace {

constexpr int KeptTextRole = Qt::UserRole + 1; // the cell's last text that read as a number

double coordinateOf(const QString& text) {
    const double v = TextToFloatChecked(text.trimmed().toStdString(), false, 0, 0);
    return v != 123456789.0 && std::isfinite(v) ? v : std::nan("");
}

} // namespace

void BoreholePositionsDialog::cellEdited(QTableWidgetItem* item) {
    if (filling_ || item->column() < 1) return;
    if (!std::isnan(coordinateOf(item->text()))) {
        item->setData(KeptTextRole, item->text());
        return;
    }
    const QString refused = item->text();
    const QTableWidgetItem* caption = AdvStringGrid1->item(item->row(), 0);
    filling_ = true;
    item->setText(item->data(KeptTextRole).toString());
    filling_ = false;
    const QString text = QStringLiteral("\"%1\" is not a number: %2 of %3 stays %4.")
                             .arg(refused, item->column() == 1 ? QStringLiteral("X") : QStringLiteral("Y"), caption ? caption->text() : QString(),
                                  item->text());
    if (showMessage)
        showMessage(text);
    else
        QMessageBox::warning(this, windowTitle(), text);
}

void BoreholePositionsDialog::fill(const arcar& list) {
    filling_ = true;
    AdvStringGrid1->setRowCount(static_cast<int>(list.size()));
    for (int r = 0; r < static_cast<int>(list.size()); ++r) {
        const carotagedata& c = list[static_cast<std::size_t>(r)];
        auto* caption = new QTableWidgetItem(QString::fromStdString(c.caption));
        caption->setFlags(caption->flags() & ~Qt::ItemIsEditable);
        AdvStringGrid1->setItem(r, 0, caption);
        for (int column : {1, 2}) {
            const QString text = QString::fromStdString(FloatToTextDigits(column == 1 ? c.xplan : c.yplan, 1, 1));
            auto* cell = new QTableWidgetItem(text);
            cell->setData(KeptTextRole, text);
            AdvStringGrid1->setItem(r, column, cell);
        }
    }
    filling_ = false;
}

void BoreholePositionsDialog::takeBack(arcar& list) const {
    const auto read = [&](int row, int column, double& into) {
        const QTableWidgetItem* item = AdvStringGrid1->item(row, column);
        if (!item) return;
        const double v = coordinateOf(item->text());
        if (!std::isnan(v)) into = v;
    };
    for (int r = 0; r < AdvStringGrid1->rowCount() && r < static_cast<int>(list.size()); ++r) {
        read(r, 1, list[static_cast<std::size_t>(r)].xplan);
        read(r, 2, list[static_cast<std::size_t>(r)].yplan);
    }
}

} // namespace qv
