#include "layout/ui/brush_editor.h"

#include "charts/ui/color_button.h"
#include "layout/ui/borehole_column_painter.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QListWidget>
#include <QPainter>

#include <algorithm>

namespace qv {

BrushEditor::BrushEditor(QWidget* parent) : QDialog(parent) {
    setObjectName("BrushEditor");
    setWindowTitle("Brush");
    auto* form = new QFormLayout(this);
    Patterns = new QListWidget(this);
    Patterns->setObjectName("Patterns");
    Patterns->setViewMode(QListView::IconMode);
    Patterns->setIconSize(QSize(40, 24));
    Patterns->setMovement(QListView::Static);
    Patterns->setMinimumHeight(140);
    form->addRow("Pattern", Patterns);
    Colour = new ColorButton(this);
    Colour->setObjectName("Colour");
    form->addRow("Color", Colour);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(Colour, &ColorButton::colorChanged, this, &BrushEditor::fillSwatches);
    for (int p = 0; p < LayerPatternCount(); ++p) Patterns->addItem(new QListWidgetItem(QString::number(p)));
    fillSwatches();
}

void BrushEditor::fillSwatches() {
    for (int p = 0; p < Patterns->count(); ++p) {
        QPixmap swatch(40, 24);
        swatch.fill(Qt::white);
        QPainter painter(&swatch);
        painter.fillRect(swatch.rect(), LayerBrush(p, static_cast<int>(Colour->color())));
        painter.setPen(Qt::black);
        painter.drawRect(0, 0, 39, 23);
        Patterns->item(p)->setIcon(QIcon(swatch));
    }
}

void BrushEditor::setBrush(int pattern, int colour) {
    Colour->setColor(static_cast<TColor>(colour));
    Patterns->setCurrentRow(std::clamp(pattern, 0, Patterns->count() - 1));
}

int BrushEditor::pattern() const { return std::max(Patterns->currentRow(), 0); }

int BrushEditor::colour() const { return static_cast<int>(Colour->color()); }

std::optional<std::pair<int, int>> BrushEditor::ask(QWidget* parent, int pattern, int colour) {
    BrushEditor editor(parent);
    editor.setBrush(pattern, colour);
    if (editor.exec() != QDialog::Accepted) return std::nullopt;
    return std::make_pair(editor.pattern(), editor.colour());
}

} // namespace qv
