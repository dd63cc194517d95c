/*
 * Lets the user edit a list of boreholes through a table and three text boxes, and draws them on a
 * section chart with depth running downward. Boreholes holds the data and Current is the index of
 * the one being edited; both come from setBoreholes or a loaded file. Handlers that change them
 * refill the table with ShowBorehole, rebuild the chart with DrawBoreholes, or do both. Positions,
 * thicknesses and depths are multiplied by f() for display and divided by it when typed text is
 * stored. The filling_ flag keeps a refill of the table from being taken for an edit.
 */
#include "layout/ui/tbhfrm1.h"

#include "core/number_text.h"
#include "layout/ui/borehole_column_painter.h"

#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QFileDialog>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <qcustomplot.h>

#include <cmath>

namespace qv {

namespace {

QString number(double v) { return QString::fromStdString(FloatToTextDigits(v, 2, 1)); }

// The button is made without a parent; it gets its parent, and so its owner, through the layout.
// The layout must therefore already be part of the window's layout tree.
QPushButton* button(QLayout* layout, const QString& caption, const char* name) {
    auto* b = new QPushButton(caption);
    b->setObjectName(name);
    layout->addWidget(b);
    return b;
}

QPixmap swatch(int pattern, int colour) {
    QPixmap p(24, 14);
    p.fill(Qt::white);
    QPainter painter(&p);
    painter.fillRect(p.rect(), LayerBrush(pattern, colour));
    painter.setPen(Qt::black);
    // A one-pixel pen draws a rectangle one pixel wider and higher than the size given, so 23 by
    // 13 exactly frames the 24 by 14 pixmap.
    painter.drawRect(0, 0, 23, 13);
    return p;
}

} // namespace

// Builds all controls first and connects the table and the text boxes last. The boreholes arrive
// later through setBoreholes, so the slots must cope with an empty list, which they do by testing
// cur() for null.
Tbhfrm1::Tbhfrm1(QWidget* parent) : QDialog(parent) {
    setObjectName("bhfrm1");
    setWindowTitle("Add borehole data");
    resize(900, 600);
    auto* top = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    top->addLayout(left, 0);
    Chart1 = new QCustomPlot(this);
    Chart1->setObjectName("Chart1");
    // Depth values grow downward, so 0 is at the top of the chart.
    Chart1->yAxis->setRangeReversed(true);
    Chart1->setMinimumSize(400, 400);
    top->addWidget(Chart1, 1);

    auto* boxes = new QHBoxLayout;
    left->addLayout(boxes);
    const auto edit = [&](const char* name, const QString& hint) {
        auto* e = new QLineEdit;
        e->setObjectName(name);
        e->setToolTip(hint);
        e->setPlaceholderText(hint);
        boxes->addWidget(e);
        return e;
    };
    Edit1 = edit("Edit1", "horizontal position");
    Edit2 = edit("Edit2", "borehole caption");
    Edit3 = edit("Edit3", "Borehole angle");

    AdvStringGrid1 = new QTableWidget(2, 5, this);
    AdvStringGrid1->setObjectName("AdvStringGrid1");
    AdvStringGrid1->setHorizontalHeaderLabels({"N", "H", "Z", "C", "caption"});
    AdvStringGrid1->verticalHeader()->hide();
    left->addWidget(AdvStringGrid1, 1);

    auto* row1 = new QHBoxLayout;
    auto* row2 = new QHBoxLayout;
    auto* row3 = new QHBoxLayout;
    left->addLayout(row1);
    left->addLayout(row2);
    left->addLayout(row3);
    connect(button(row1, "Add new borehole", "SpeedButton1"), &QPushButton::clicked, this, &Tbhfrm1::AddBoreholeClick);
    connect(button(row1, "Remove borehole", "SpeedButton2"), &QPushButton::clicked, this, &Tbhfrm1::RemoveBoreholeClick);
    connect(button(row1, "Add layer", "SpeedButton3"), &QPushButton::clicked, this, &Tbhfrm1::AddLayerClick);
    connect(button(row1, "Delete layer", "SpeedButton4"), &QPushButton::clicked, this, &Tbhfrm1::DeleteLayerClick);
    connect(button(row2, "Prev borehole", "SpeedButton5"), &QPushButton::clicked, this, &Tbhfrm1::PrevClick);
    connect(button(row2, "Next borehole", "SpeedButton6"), &QPushButton::clicked, this, &Tbhfrm1::NextClick);
    connect(button(row2, "Sort boreholes by coordinates", "SpeedButton7"), &QPushButton::clicked, this,
            &Tbhfrm1::SortClick);
    connect(button(row2, "Repaint boreholes", "SpeedButton8"), &QPushButton::clicked, this, &Tbhfrm1::DrawBoreholes);
    connect(button(row3, "Open", "SpeedButton9"), &QPushButton::clicked, this, &Tbhfrm1::OpenClick);
    connect(button(row3, "Save", "SpeedButton10"), &QPushButton::clicked, this, &Tbhfrm1::SaveClick);
    auto* options = button(row3, "Options", "SpeedButton11");
    auto* menu = new QMenu(options);
    connect(menu->addAction("Load default palette "), &QAction::triggered, this, &Tbhfrm1::LoadPaletteClick);
    connect(menu->addAction("Save default palette"), &QAction::triggered, this, &Tbhfrm1::SavePaletteClick);
    connect(menu->addAction("Set borehole width"), &QAction::triggered, this, &Tbhfrm1::SetWidthClick);
    options->setMenu(menu);

    left->addWidget(new QLabel("Frequently used patterns"));
    StringGrid1 = new QTableWidget(1, static_cast<int>(Palette.size()), this);
    StringGrid1->setObjectName("StringGrid1");
    StringGrid1->horizontalHeader()->hide();
    StringGrid1->verticalHeader()->hide();
    StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGrid1->setMaximumHeight(40);
    left->addWidget(StringGrid1);
    // Needs StringGrid1 to exist with one column per palette entry, because the column number is
    // the index into Palette here and in the click handler below.
    fillPalette();
    // A left click takes the cell's pattern and colour for the current layer.
    connect(StringGrid1, &QTableWidget::cellClicked, this, [this](int, int column) {
        // The colour goes to the layer of the table's current row. The click is ignored without a
        // current borehole, for a kind other than 2, or when no layer row is current (currentRow
        // gives -1).
        carotagedata* c = cur();
        const int layer = AdvStringGrid1->currentRow() - 0;
        if (!c || c->kind != 2 || layer < 0 || static_cast<std::size_t>(layer) >= c->colors.size()) return;
        c->patterns[static_cast<std::size_t>(layer)] = Palette[static_cast<std::size_t>(column)].first;
        c->colors[static_cast<std::size_t>(layer)] = Palette[static_cast<std::size_t>(column)].second;
        ShowBorehole(Current);
        DrawBoreholes();
    });

    // This signal also comes when the program itself sets or changes an item, which is why the
    // slot tests filling_ first.
    connect(AdvStringGrid1, &QTableWidget::cellChanged, this, &Tbhfrm1::cellChanged);
    // textEdited is sent for typing only, not for setText, so ShowBorehole can fill the boxes
    // without storing anything back. Text whose value is 123456789.0 or not finite leaves the
    // borehole as it was. The comma keeps the redraw under the same condition as the assignment.
    connect(Edit1, &QLineEdit::textEdited, this, [this](const QString& t) {
        const double v = TextToFloatChecked(t.toStdString(), false, 0, 0);
        if (carotagedata* c = cur(); c && std::isfinite(v) && v != 123456789.0) c->xsec = v / f(), DrawBoreholes();
    });
    connect(Edit2, &QLineEdit::textEdited, this, [this](const QString& t) {
        if (carotagedata* c = cur()) c->caption = t.toStdString(), DrawBoreholes();
    });
    // The angle is stored as typed, without the division by f() that the position gets.
    connect(Edit3, &QLineEdit::textEdited, this, [this](const QString& t) {
        const double v = TextToFloatChecked(t.toStdString(), false, 0, 0);
        if (carotagedata* c = cur(); c && std::isfinite(v) && v != 123456789.0) c->angle = v, DrawBoreholes();
    });

    // The handlers reach files, messages and text input through these four members rather than
    // calling the dialogs directly. An empty file name means that the user cancelled.
    chooseOpenFile = [this](const QString& filter) { return QFileDialog::getOpenFileName(this, "Open", {}, filter); };
    chooseSaveFile = [this](const QString& filter) { return QFileDialog::getSaveFileName(this, "Save", {}, filter); };
    showMessage = [this](const QString& text) { QMessageBox::information(this, windowTitle(), text); };
    askText = [this](const QString& label, const QString& value) -> std::optional<QString> {
        bool ok = false;
        const QString t = QInputDialog::getText(this, windowTitle(), label, QLineEdit::Normal, value, &ok);
        // Cancel gives nullopt, so the caller can tell it from OK pressed on an empty text.
        if (!ok) return std::nullopt;
        return t;
    };
}

// The borehole being edited, or null when Current is outside the list or that borehole is not on
// the section. The pointer refers to an element of Boreholes, so do not keep it across an
// insertion, removal, sort or load.
carotagedata* Tbhfrm1::cur() {
    if (Current < 0 || static_cast<std::size_t>(Current) >= Boreholes.size() || !Boreholes[Current].onsection)
        return nullptr;
    return &Boreholes[static_cast<std::size_t>(Current)];
}

void Tbhfrm1::fillPalette() {
    for (int i = 0; i < static_cast<int>(Palette.size()); ++i) {
        auto* item = new QTableWidgetItem;
        item->setData(Qt::DecorationRole, swatch(Palette[static_cast<std::size_t>(i)].first,
                                                 Palette[static_cast<std::size_t>(i)].second));
        // The table takes ownership of the item and deletes the one it replaces, so this can run
        // again after a new palette is loaded.
        StringGrid1->setItem(0, i, item);
    }
}

// Replaces the whole list and the horizontal range of the chart. The ends of the range may come in
// either order.
void Tbhfrm1::setBoreholes(arcar list, double xmin, double xmax, double labelFactor) {
    Boreholes = std::move(list);
    xmin_ = std::min(xmin, xmax);
    xmax_ = std::max(xmin, xmax);
    // A range of no width would leave the axis without a scale and the columns without a width, so
    // it is opened by 1 on both sides: 5 to 5 becomes 4 to 6.
    if (xmax_ - xmin_ < 1e-7) xmin_ -= 1, xmax_ += 1;
    // The factor is kept finite and above zero: zero, infinity and NaN become 1, and a negative
    // factor loses its sign.
    labelFactor_ = labelFactor == 0.0 || !std::isfinite(labelFactor) ? 1.0 : std::fabs(labelFactor);
    // A width of 0 counts as not set and takes the default, or 2 percent when the default is 0 as
    // well. Widths already set are kept.
    for (carotagedata& c : Boreholes)
        if (c.widthpct == 0.0) c.widthpct = DefaultBoreholeWidth != 0.0 ? DefaultBoreholeWidth : 2.0;
    Current = FirstSelectedBorehole(Boreholes);
    Chart1->xAxis->setRange(xmin_, xmax_);
    ShowBorehole(Current);
    DrawBoreholes();
}

// Fills the table and the boxes from one borehole. An index outside the list, or a borehole that
// is not on the section, empties them instead. Every way out must reset filling_, or later edits
// in the table would be ignored.
void Tbhfrm1::ShowBorehole(int index) {
    filling_ = true;
    AdvStringGrid1->clearContents();
    const carotagedata* c = index >= 0 && static_cast<std::size_t>(index) < Boreholes.size() &&
                                    Boreholes[static_cast<std::size_t>(index)].onsection
                                ? &Boreholes[static_cast<std::size_t>(index)]
                                : nullptr;
    if (!c) {
        AdvStringGrid1->setRowCount(1);
        Edit1->clear(), Edit2->clear(), Edit3->clear();
        filling_ = false;
        return;
    }
    // Parameter columns are shown by their layers but not edited.
    carotagedata shown = *c;
    // ToEditingLayout works on the copy, so showing a parameter column does not alter the stored
    // borehole.
    if (IsParameterColumn(shown) && shown.depths.empty()) ToEditingLayout(shown);
    const int n = static_cast<int>(shown.depths.size());
    // One row stays even without layers; cellChanged ignores edits in it because its index is not
    // below the number of depths.
    AdvStringGrid1->setRowCount(std::max(n, 1));
    for (int i = 0; i < n; ++i) {
        const auto k = static_cast<std::size_t>(i);
        const auto put = [&](int column, const QString& text, bool editable) {
            auto* item = new QTableWidgetItem(text);
            item->setTextAlignment(Qt::AlignCenter);
            if (!editable) item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            AdvStringGrid1->setItem(i, column, item);
        };
        put(0, QString::number(i + 1), false);
        // The number of depths sets the number of rows. The other lists may be shorter, and a
        // missing entry is shown as 0 or as empty text.
        put(1, number(f() * (k < shown.thick.size() ? shown.thick[k] : 0.0)), true);
        put(2, number(f() * shown.depths[k]), true);
        put(3, {}, false);
        AdvStringGrid1->item(i, 3)->setData(Qt::DecorationRole,
                                            swatch(k < shown.patterns.size() ? shown.patterns[k] : 0,
                                                   k < shown.colors.size() ? shown.colors[k] : 0));
        put(4, QString::fromStdString(k < shown.names.size() ? shown.names[k] : std::string()), true);
    }
    Edit1->setText(number(f() * c->xsec));
    Edit2->setText(QString::fromStdString(c->caption));
    Edit3->setText(number(c->angle));
    // Only the grid is locked for parameter columns and for kind 0; the position, caption and
    // angle boxes stay usable.
    AdvStringGrid1->setEnabled(!IsParameterColumn(*c) && c->kind != 0);
    filling_ = false;
}

// Stores one edited cell and then shows the borehole again from its data, so text that was not
// accepted is replaced by the stored value. With f() at 2, typing 10 as a thickness stores 5,
// which is shown as 10 again.
void Tbhfrm1::cellChanged(int row, int column) {
    if (filling_) return;
    carotagedata* c = cur();
    if (!c || c->kind != 2 || row < 0 || static_cast<std::size_t>(row) >= c->depths.size()) return;
    // The text is copied because ShowBorehole below deletes the table's items.
    const std::string text = AdvStringGrid1->item(row, column)->text().toStdString();
    const double v = TextToFloatChecked(text, true, 0, 10000);
    // Hides the function number() for the rest of this method.
    const bool number = v != 123456789.0 && std::isfinite(v);
    if (column == 1 && number && v >= 0) {
        c->thick[static_cast<std::size_t>(row)] = v / f();
        // The thicknesses lead here: after one of them changes, the depths have to be worked out
        // again from the list.
        ThicknessesToDepths(*c);
    } else if (column == 2 && number) {
        SetLayerDepth(*c, row, v / f()); // a refused depth is shown back as it was
    } else if (column == 4) {
        c->names[static_cast<std::size_t>(row)] = text;
    }
    const int keepRow = row;
    ShowBorehole(Current);
    // The layer buttons and the palette click act on the current row, so the edited cell is made
    // current again.
    AdvStringGrid1->setCurrentCell(keepRow, column);
    DrawBoreholes();
}

// Rebuilds the chart from nothing. The chart owns its items and curves and deletes them here, so
// no pointer to one may be kept between calls. It also writes colEdges into each borehole on the
// section.
void Tbhfrm1::DrawBoreholes() {
    Chart1->clearItems();
    Chart1->clearPlottables();
    // Starting at 1 keeps the depth axis from collapsing when there are no depths at all. The axis
    // then gets 5 percent more than the deepest value: 20 gives 0 to 21.
    double deepest = 1.0;
    for (const carotagedata& c : Boreholes) {
        if (!c.onsection) continue;
        for (double d : c.depths) deepest = std::max(deepest, d);
        for (const complex& p : c.curve) deepest = std::max(deepest, p.re);
    }
    Chart1->xAxis->setRange(xmin_, xmax_);
    Chart1->yAxis->setRange(0, deepest * 1.05);
    const double m = std::fabs(xmax_ - xmin_);
    for (std::size_t j = 0; j < Boreholes.size(); ++j) {
        carotagedata& c = Boreholes[j];
        if (!c.onsection) continue;
        // The percentage is taken on each side of the position, so a column is twice that wide. On
        // a range of 0 to 200 with 2 percent, a borehole at 50 reaches from 46 to 54.
        c.colEdges = {c.xsec - m * c.widthpct / 100.0, c.xsec + m * c.widthpct / 100.0};
        if (c.kind == 0) {
            double lo = c.valueRange.re, hi = c.valueRange.im;
            // Curves on the section with the same dataindex share one value scale, the widest of
            // their ranges, so their deflections can be compared. A curve with norming 2 keeps its
            // own range.
            for (const carotagedata& o : Boreholes)
                if (&o != &c && o.kind == 0 && o.onsection && o.dataindex == c.dataindex && c.norming != 2)
                    lo = std::min(lo, o.valueRange.re), hi = std::max(hi, o.valueRange.im);
            // The value runs along x and the depth along y. QCPCurve joins the points in the order
            // they are added, so x may go back and forth, whereas a QCPGraph would sort them by x.
            auto* curve = new QCPCurve(Chart1->xAxis, Chart1->yAxis);
            curve->setPen(QPen(BoreholeColor(c.color)));
            // Avoids a division by zero when all values are equal. With a scale of 10 to 30 and
            // edges at 46 and 54, a value of 20 lands at 46 + 8 * 10 / 20 = 50.
            const double span = hi > lo ? hi - lo : 1.0;
            for (const complex& p : c.shown)
                curve->addData(c.colEdges.re + (c.colEdges.im - c.colEdges.re) * (p.im - lo) / span, p.re);
            continue;
        }
        carotagedata layers = c;
        if (IsParameterColumn(layers) && layers.depths.empty()) ToEditingLayout(layers);
        const double bottom = layers.depths.empty() ? 0.0 : layers.depths.back();
        auto* pix = new QCPItemPixmap(Chart1);
        pix->setScaled(true, Qt::IgnoreAspectRatio);
        pix->topLeft->setCoords(c.colEdges.re, 0.0);
        pix->bottomRight->setCoords(c.colEdges.im, bottom);
        // The column is painted at its present size in pixels, so both axis ranges must be set
        // before this point. If the window is resized later, the item stretches this picture until
        // the next DrawBoreholes.
        const double w = std::fabs(Chart1->xAxis->coordToPixel(c.colEdges.im) - Chart1->xAxis->coordToPixel(c.colEdges.re));
        const double h = std::fabs(Chart1->yAxis->coordToPixel(bottom) - Chart1->yAxis->coordToPixel(0.0));
        const QColor outline = static_cast<int>(j) == Current ? Qt::red : Qt::black;
        pix->setPixmap(QPixmap::fromImage(PaintLayerColumn(layers, static_cast<int>(w), static_cast<int>(h), bottom, outline)));
        auto* label = new QCPItemText(Chart1);
        label->position->setCoords(c.xsec, 0.0);
        label->setPositionAlignment(Qt::AlignHCenter | Qt::AlignBottom);
        label->setText(QString::fromStdString(c.caption));
        label->setColor(Qt::blue);
        label->setBrush(QBrush(Qt::yellow));
    }
    Chart1->replot();
}

void Tbhfrm1::AddBoreholeClick() {
    // The new borehole starts in the middle of the range shown and becomes the current one.
    Current = AddBorehole(Boreholes, (xmin_ + xmax_) / 2.0);
    // Relies on AddBorehole putting the new borehole at the end of the list.
    Boreholes.back().widthpct = DefaultBoreholeWidth != 0.0 ? DefaultBoreholeWidth : 2.0;
    ShowBorehole(Current);
    DrawBoreholes();
}

void Tbhfrm1::RemoveBoreholeClick() {
    Current = RemoveBorehole(Boreholes, Current);
    ShowBorehole(Current);
    DrawBoreholes();
}

void Tbhfrm1::AddLayerClick() {
    if (carotagedata* c = cur(); c && c->kind == 2) {
        // Without a current cell currentRow is -1, which is taken as the first layer.
        InsertLayer(*c, std::max(AdvStringGrid1->currentRow(), 0));
        ShowBorehole(Current);
        DrawBoreholes();
    }
    AdvStringGrid1->setFocus();
}

void Tbhfrm1::DeleteLayerClick() {
    if (carotagedata* c = cur(); c && c->kind == 2) {
        DeleteLayer(*c, std::max(AdvStringGrid1->currentRow(), 0));
        ShowBorehole(Current);
        DrawBoreholes();
    }
    AdvStringGrid1->setFocus();
}

void Tbhfrm1::PrevClick() {
    Current = PrevSelectedBorehole(Boreholes, Current);
    ShowBorehole(Current);
    DrawBoreholes();
}

void Tbhfrm1::NextClick() {
    Current = NextSelectedBorehole(Boreholes, Current);
    ShowBorehole(Current);
    DrawBoreholes();
}

void Tbhfrm1::SortClick() {
    SortBoreholes(Boreholes);
    DrawBoreholes();
}

void Tbhfrm1::OpenClick() {
    const QString name = chooseOpenFile("Carotage file (*.crt)");
    if (name.isEmpty()) return;
    std::string message;
    // On failure the message is shown and the table and chart are not refreshed.
    if (LoadCarotageFile(name.toStdString(), Boreholes, true, &message) != CarotageLoad::loaded) {
        showMessage(QString::fromStdString(message));
        return;
    }
    // Boreholes read from a file are put on the plane shown so that they can be drawn and edited.
    for (carotagedata& c : Boreholes) {
        c.onsection = true;
        if (c.widthpct == 0.0) c.widthpct = DefaultBoreholeWidth != 0.0 ? DefaultBoreholeWidth : 2.0;
    }
    // The old index means nothing in the loaded list. This must follow the loop above, which puts
    // the boreholes on the section, since cur() gives null for others.
    Current = FirstSelectedBorehole(Boreholes);
    ShowBorehole(Current);
    DrawBoreholes();
}

void Tbhfrm1::SaveClick() {
    QString name = chooseSaveFile("Carotage file (*.crt)");
    if (name.isEmpty()) return;
    // Another or missing extension is replaced: "wells.txt" is saved as "wells.crt", while
    // "WELLS.CRT" keeps its name because the test ignores case.
    if (QFileInfo(name).suffix().toLower() != "crt") name = QFileInfo(name).path() + "/" + QFileInfo(name).completeBaseName() + ".crt";
    std::string message;
    if (!SaveCarotageFile(name.toStdString(), Boreholes, &message)) showMessage(QString::fromStdString(message));
    ShowBorehole(Current);
}

void Tbhfrm1::SavePaletteClick() {
    QString name = chooseSaveFile("Text files (*.txt)");
    if (name.isEmpty()) return;
    if (QFileInfo(name).suffix().toLower() != "txt") name = QFileInfo(name).path() + "/" + QFileInfo(name).completeBaseName() + ".txt";
    // This local hides the method f() for the rest of the handler. The file is closed when it goes
    // out of scope.
    QFile f(name);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(PatternPaletteText(Palette).c_str()) < 0)
        showMessage("Cannot write " + name);
}

void Tbhfrm1::LoadPaletteClick() {
    const QString name = chooseOpenFile("Text files (*.txt)");
    if (name.isEmpty()) return;
    QFile f(name);
    // Files above 1 MiB (1048576 bytes) are refused before anything is read into memory.
    if (!f.open(QIODevice::ReadOnly) || f.size() > (1 << 20)) {
        showMessage("Cannot read " + name);
        return;
    }
    std::string message;
    ReadPatternPalette(f.readAll().toStdString(), Palette, &message);
    if (!message.empty()) showMessage(QString::fromStdString(message));
    // The swatches are drawn again even after a message, so they show whatever Palette now holds.
    fillPalette();
}

void Tbhfrm1::SetWidthClick() {
    const auto text = askText("Percent", DefaultBoreholeWidth != 0.0 ? number(DefaultBoreholeWidth) : QString("1"));
    if (!text) return;
    const double v = TextToFloatChecked(text->toStdString(), false, 0, 0);
    // Written as !(v > 0.0) so that NaN is refused along with zero and negative numbers. Nothing
    // has been changed at this point.
    if (!(v > 0.0) || v == 123456789.0 || !std::isfinite(v)) {
        showMessage("The width must be a positive number.");
        return;
    }
    DefaultBoreholeWidth = v;
    // Unlike the default applied on loading, this overwrites the width of every borehole,
    // including those not on the section.
    for (carotagedata& c : Boreholes) c.widthpct = v;
    DrawBoreholes();
}

} // namespace qv
