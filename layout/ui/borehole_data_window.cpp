#include "layout/ui/borehole_data_window.h"

#include "charts/section_background.h"
#include "charts/ui/chart_axis_ticker.h"
#include "charts/ui/chart_image_item.h"
#include "charts/ui/color_button.h"
#include "charts/ui/picture_file.h"
#include "common/atomic_file.h"
#include "core/number_text.h"
#include "layout/borehole_columns.h"
#include "layout/log_import.h"
#include "layout/ui/borehole_column_painter.h"
#include "layout/ui/brush_editor.h"
#include "layout/ui/las_log_table_dialog.h"
#include "layout/ui/log_settings_dialog.h"
#include "layout/ui/section_boreholes.h"
#include "platform/file_names.h"
#include "platform/ui/file_dialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QMenuBar>
#include <QStatusBar>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <qcustomplot.h>

#include <cmath>

namespace qv {

namespace {

QString number(double v) { return QString::fromStdString(FloatToTextDigits(v, 2, 1)); }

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
    painter.drawRect(0, 0, 23, 13);
    return p;
}

} // namespace

Tbhfrm1::Tbhfrm1(QWidget* parent) : QDialog(parent) {
    setObjectName("bhfrm1");
    setWindowTitle("Add borehole data");
    resize(900, 600);
    auto* top = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    top->addLayout(left, 0);
    Chart1 = new QCustomPlot(this);
    Chart1->setObjectName("Chart1");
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
    SpeedButton12 = button(row3, "Lithological сolumn mode", "SpeedButton12");
    SpeedButton13 = button(row3, "Logging mode(graphic)", "SpeedButton13");
    SpeedButton12->setCheckable(true);
    SpeedButton13->setCheckable(true);
    // The buttons show the mode; a click asks for the change, which may not happen.
    connect(SpeedButton12, &QPushButton::clicked, this, [this] {
        LithologyModeClick();
        SetEditMode(EditMode);
    });
    connect(SpeedButton13, &QPushButton::clicked, this, [this] {
        LoggingModeClick();
        SetEditMode(EditMode);
    });

    ExchangeMenu = new QMenu(this);
    ExchangeMenu->setObjectName("ExchangeMenu");
    const char* exchanges[] = {"Exchange P&&C", "Exchange P", "Exchange C"};
    for (int k = 0; k < 3; ++k)
        connect(ExchangeMenu->addAction(exchanges[k]), &QAction::triggered, this, [this, k] { ExchangeClick(k); });

    // The section picture behind the columns.
    Chart1->addLayer("section-picture", Chart1->layer("main"), QCustomPlot::limBelow);
    BackgroundTool = new ChartImageItem(Chart1->xAxis, Chart1->yAxis);
    BackgroundTool->setLayer("section-picture");
    BackgroundTool->showBitmap = true;
    BackgroundTool->setVisible(false);

    left->addWidget(new QLabel("Frequently used patterns"));
    StringGrid1 = new QTableWidget(1, static_cast<int>(Palette.size()), this);
    StringGrid1->setObjectName("StringGrid1");
    StringGrid1->horizontalHeader()->hide();
    StringGrid1->verticalHeader()->hide();
    StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGrid1->setMaximumHeight(40);
    left->addWidget(StringGrid1);
    fillPalette();
    // A left click takes the cell's pattern and colour for the current layer.
    connect(StringGrid1, &QTableWidget::cellClicked, this, [this](int, int column) {
        carotagedata* c = cur();
        const int layer = AdvStringGrid1->currentRow() - 0;
        if (!c || c->kind != 2 || layer < 0 || static_cast<std::size_t>(layer) >= c->colors.size()) return;
        c->patterns[static_cast<std::size_t>(layer)] = Palette[static_cast<std::size_t>(column)].first;
        c->colors[static_cast<std::size_t>(layer)] = Palette[static_cast<std::size_t>(column)].second;
        ShowBorehole(Current);
        DrawBoreholes();
    });

    StringGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(StringGrid1, &QTableWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        if (const int cell = StringGrid1->columnAt(pos.x()); cell >= 0) PaletteRightClick(cell);
    });

    connect(AdvStringGrid1, &QTableWidget::cellChanged, this, &Tbhfrm1::cellChanged);
    connect(AdvStringGrid1, &QTableWidget::cellClicked, this, [this](int row, int column) {
        if (column == 3) ColourCellClick(row);
    });
    connect(AdvStringGrid1, &QTableWidget::currentCellChanged, this, [this](int row, int, int previousRow, int) {
        if (row != previousRow && !filling_) LastRow = previousRow;
    });
    AdvStringGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(AdvStringGrid1, &QTableWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        const QModelIndex at = AdvStringGrid1->indexAt(pos);
        if (at.isValid() && at.column() == 3) ColourCellRightClick(at.row(), AdvStringGrid1->viewport()->mapToGlobal(pos));
    });
    AdvStringGrid1->installEventFilter(this);
    connect(Chart1, &QCustomPlot::mousePress, this, [this](QMouseEvent* e) { ColumnMouseDown(e->button(), e->position()); });
    connect(Edit1, &QLineEdit::textEdited, this, [this](const QString& t) {
        const double v = TextToFloatChecked(t.toStdString(), false, 0, 0);
        if (carotagedata* c = cur(); c && std::isfinite(v) && v != 123456789.0) c->xsec = v / f(), DrawBoreholes();
    });
    connect(Edit2, &QLineEdit::textEdited, this, [this](const QString& t) {
        if (carotagedata* c = cur()) c->caption = t.toStdString(), DrawBoreholes();
    });
    connect(Edit3, &QLineEdit::textEdited, this, [this](const QString& t) {
        const double v = TextToFloatChecked(t.toStdString(), false, 0, 0);
        if (carotagedata* c = cur(); c && std::isfinite(v) && v != 123456789.0) c->angle = v, DrawBoreholes();
    });

    // The menu bar repeats the buttons; the background items show and hide the section picture.
    auto* bar = new QMenuBar(this);
    bar->setObjectName("MainMenu1");
    top->setMenuBar(bar);
    const auto item = [this](QMenu* menu, const QString& caption, const char* name, auto slot) {
        QAction* a = menu->addAction(caption);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, slot);
    };
    QMenu* fileMenu = bar->addMenu("File");
    item(fileMenu, "Open project", "Openproject1", [this] { OpenClick(); });
    item(fileMenu, "Save project", "Saveproject1", [this] { SaveClick(); });
    item(fileMenu, "Exit", "Exit1", [this] { close(); });
    QMenu* editMenu = bar->addMenu("Edit");
    item(editMenu, "Add borehole", "Addborehole1", [this] { AddBoreholeClick(); });
    item(editMenu, "Remove borehole", "Removeborehole1", [this] { RemoveBoreholeClick(); });
    item(editMenu, "Add layer", "Addlayer1", [this] { AddLayerClick(); });
    item(editMenu, "Remove layer", "Removelayer1", [this] { DeleteLayerClick(); });
    item(editMenu, "Prev borehole", "Prevborehole1", [this] { PrevClick(); });
    item(editMenu, "Next borehole", "Nextborehole1", [this] { NextClick(); });
    item(editMenu, "Sort boreholes", "Sortboreholes1", [this] { SortClick(); });
    item(editMenu, "Refresh image", "Refreshimage1", [this] { DrawBoreholes(); });
    QMenu* backgroundMenu = bar->addMenu("Background");
    item(backgroundMenu, "Remove background", "Removebackground1", [this] {
        BackgroundTool->setVisible(false);
        Chart1->replot();
    });
    item(backgroundMenu, "Show background", "Showbackground1", [this] {
        BackgroundTool->setVisible(!BackgroundTool->bitmap.isNull());
        Chart1->replot();
    });
    ColorButton1 = new ColorButton(this);
    ColorButton1->setObjectName("ColorButton1");
    ColorButton1->setColor(0xFFFFFF);
    row3->addWidget(ColorButton1);
    connect(ColorButton1, &ColorButton::colorChanged, this, [this](TColor colour) {
        Chart1->setBackground(QBrush(BoreholeColor(static_cast<int>(colour))));
        Chart1->replot();
    });
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName("StatusBar1");
    StatusBar1->setSizeGripEnabled(false);
    left->addWidget(StatusBar1);
    Chart1->setMouseTracking(true);
    connect(Chart1, &QCustomPlot::mouseMove, this, [this](QMouseEvent* e) {
        const double x = Chart1->xAxis->pixelToCoord(e->position().x());
        const double y = Chart1->yAxis->pixelToCoord(e->position().y());
        StatusBar1->showMessage(number(x) + " " + number((y + labelOffset_) * f()));
    });

    chooseOpenFile = [this](const QString& filter) { return openFileName(this, "Open", {}, filter); };
    chooseSaveFile = [this](const QString& filter) {
        QString selected;
        QString name = saveFileName(this, "Save", {}, filter, &selected);
        // The filter chosen says what is saved; the name carries it on.
        if (!name.isEmpty() && selected.startsWith("Bitmaps array") && QFileInfo(name).suffix().toLower() != "bmp")
            name += ".bmp";
        return name;
    };
    showMessage = [this](const QString& text) { QMessageBox::information(this, windowTitle(), text); };
    askText = [this](const QString& label, const QString& value) -> std::optional<QString> {
        bool ok = false;
        const QString t = QInputDialog::getText(this, windowTitle(), label, QLineEdit::Normal, value, &ok);
        if (!ok) return std::nullopt;
        return t;
    };
    editBrush = [this](int pattern, int colour) { return BrushEditor::ask(this, pattern, colour); };
    askOverwrite = [this](const QString& question) {
        return QMessageBox::question(this, windowTitle(), question) == QMessageBox::Yes;
    };
}

Tcrsett* Tbhfrm1::settingsWindow() {
    if (!settings_) {
        settings_ = new Tcrsett(this);
        settings_->setModal(true);
    }
    return settings_;
}

Texpdfrmlog* Tbhfrm1::logTableWindow() {
    if (!logTable_) {
        logTable_ = new Texpdfrmlog(this);
        logTable_->setModal(true);
    }
    return logTable_;
}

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
        StringGrid1->setItem(0, i, item);
    }
}

void Tbhfrm1::setBoreholes(arcar list, double xmin, double xmax, double labelFactor) {
    Boreholes = std::move(list);
    xmin_ = std::min(xmin, xmax);
    xmax_ = std::max(xmin, xmax);
    if (xmax_ - xmin_ < 1e-7) xmin_ -= 1, xmax_ += 1;
    labelFactor_ = labelFactor == 0.0 || !std::isfinite(labelFactor) ? 1.0 : std::fabs(labelFactor);
    for (carotagedata& c : Boreholes)
        if (c.widthpct == 0.0) c.widthpct = DefaultBoreholeWidth != 0.0 ? DefaultBoreholeWidth : 2.0;
    Current = FirstSelectedBorehole(Boreholes);
    Chart1->xAxis->setRange(xmin_, xmax_);
    ymin_ = ymax_ = 0.0;
    surface_ = nullptr;
    BackgroundTool->setVisible(false);
    ShowBorehole(Current);
    DrawBoreholes();
}

void Tbhfrm1::setVerticalLabels(double factor, double offset, bool reversed) {
    ChartAxisTicker& ticker = chartTicker(Chart1->yAxis);
    ticker.LabelFactor = factor;
    ticker.LabelOffset = offset;
    labelOffset_ = offset;
    Chart1->yAxis->setRangeReversed(reversed);
    Chart1->replot();
}

void Tbhfrm1::setSectionView(const QImage& picture, complex corner1, complex corner2, double ymin, double ymax,
                             std::function<double(double)> surface) {
    ymin_ = std::min(ymin, ymax);
    ymax_ = std::max(ymin, ymax);
    surface_ = std::move(surface);
    BackgroundTool->bitmap = picture;
    BackgroundTool->corner1->setCoords(corner1.re, corner1.im);
    BackgroundTool->corner2->setCoords(corner2.re, corner2.im);
    BackgroundTool->setVisible(!picture.isNull());
    DrawBoreholes();
}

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
    if (IsParameterColumn(shown) && shown.depths.empty()) ToEditingLayout(shown);
    const int n = static_cast<int>(shown.depths.size());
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
    AdvStringGrid1->setEnabled(!IsParameterColumn(*c) && c->kind != 0);
    SetEditMode(c->kind != 0 ? 0 : 1);
    filling_ = false;
}

void Tbhfrm1::cellChanged(int row, int column) {
    if (filling_) return;
    carotagedata* c = cur();
    if (!c || c->kind != 2 || row < 0 || static_cast<std::size_t>(row) >= c->depths.size()) return;
    const std::string text = AdvStringGrid1->item(row, column)->text().toStdString();
    const double v = TextToFloatChecked(text, true, 0, 10000);
    const bool number = v != 123456789.0 && std::isfinite(v);
    if (column == 1 && number && v >= 0) {
        c->thick[static_cast<std::size_t>(row)] = v / f();
        ThicknessesToDepths(*c);
    } else if (column == 2 && number) {
        SetLayerDepth(*c, row, v / f()); // a refused depth is shown back as it was
    } else if (column == 4) {
        c->names[static_cast<std::size_t>(row)] = text;
    }
    const int keepRow = row;
    ShowBorehole(Current);
    AdvStringGrid1->setCurrentCell(keepRow, column);
    DrawBoreholes();
}

double Tbhfrm1::surfaceAt(double x) const { return surface_ ? surface_(x) : 0.0; }

QImage Tbhfrm1::columnPicture(std::size_t index, QSize size) const {
    carotagedata layers = Boreholes[index];
    if (IsParameterColumn(layers) && layers.depths.empty()) ToEditingLayout(layers);
    const double bottom = layers.depths.empty() ? 0.0 : layers.depths.back();
    const QColor outline = static_cast<int>(index) == Current ? Qt::red : Qt::black;
    return PaintLayerColumn(layers, size.width(), size.height(), bottom, outline);
}

void Tbhfrm1::DrawBoreholes() {
    // Everything but the section picture is drawn anew.
    for (int k = Chart1->itemCount() - 1; k >= 0; --k)
        if (Chart1->item(k) != BackgroundTool) Chart1->removeItem(k);
    Chart1->clearPlottables();
    columns_.clear();
    double deepest = 1.0;
    for (const carotagedata& c : Boreholes) {
        if (!c.onsection) continue;
        for (double d : c.depths) deepest = std::max(deepest, surfaceAt(c.xsec) + d);
        for (const complex& p : c.curve) deepest = std::max(deepest, surfaceAt(c.xsec) + p.re);
    }
    Chart1->xAxis->setRange(xmin_, xmax_);
    if (ymax_ > ymin_) Chart1->yAxis->setRange(ymin_, ymax_);
    else Chart1->yAxis->setRange(0, deepest * 1.05);
    for (std::size_t j = 0; j < Boreholes.size(); ++j) {
        carotagedata& c = Boreholes[j];
        if (!c.onsection) continue;
        SetColumnEdges(c, xmin_, xmax_);
        const double surface = surfaceAt(c.xsec);
        if (c.kind == 0) {
            auto* curve = new QCPCurve(Chart1->xAxis, Chart1->yAxis);
            curve->setPen(QPen(BoreholeColor(c.color)));
            for (const complex& p : LogCurvePoints(c, ColumnValueLimits(Boreholes, j, xmin_, xmax_, false), surface))
                curve->addData(p.re, p.im);
        } else {
            carotagedata layers = c;
            if (IsParameterColumn(layers) && layers.depths.empty()) ToEditingLayout(layers);
            auto* tool = new BoreholeColumnItem(Chart1);
            tool->axis = c.xsec;
            tool->surface = surface;
            tool->left = c.colEdges.re - c.xsec;
            tool->right = c.colEdges.im - c.xsec;
            tool->top = 0.0;
            tool->bottom = layers.depths.empty() ? 0.0 : layers.depths.back();
            tool->angle = c.angle;
            tool->setPicture(columnPicture(j, tool->pixelSize()));
            columns_.emplace_back(j, tool);
        }
        auto* label = new QCPItemText(Chart1);
        label->position->setCoords(c.xsec, surface);
        label->setPositionAlignment(Qt::AlignHCenter | Qt::AlignBottom);
        label->setText(QString::fromStdString(c.caption));
        label->setColor(Qt::blue);
        label->setBrush(QBrush(Qt::yellow));
    }
    Chart1->replot();
}

void Tbhfrm1::AddBoreholeClick() {
    Current = AddBorehole(Boreholes, (xmin_ + xmax_) / 2.0);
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
    const QString name = chooseOpenFile("Carotage file (*.crt);;Section file (*.sec)");
    if (name.isEmpty()) return;
    if (QFileInfo(name).suffix().toLower() == "sec") {
        LoadSectionBackground(name);
        return;
    }
    std::string message;
    if (LoadCarotageFile(nativeFileName(name), Boreholes, true, &message) != CarotageLoad::loaded) {
        showMessage(QString::fromStdString(message));
        return;
    }
    // Boreholes read from a file are put on the plane shown so that they can be drawn and edited.
    for (carotagedata& c : Boreholes) {
        c.onsection = true;
        if (c.widthpct == 0.0) c.widthpct = DefaultBoreholeWidth != 0.0 ? DefaultBoreholeWidth : 2.0;
    }
    Current = FirstSelectedBorehole(Boreholes);
    ShowBorehole(Current);
    DrawBoreholes();
}

void Tbhfrm1::SaveClick() {
    QString name = chooseSaveFile("Carotage file (*.crt);;Bitmaps array (*.bmp)");
    if (name.isEmpty()) return;
    if (QFileInfo(name).suffix().toLower() == "bmp") {
        saveColumnPictures(name);
        return;
    }
    if (QFileInfo(name).suffix().toLower() != "crt") name = QFileInfo(name).path() + "/" + QFileInfo(name).completeBaseName() + ".crt";
    std::string message;
    if (!SaveCarotageFile(nativeFileName(name), Boreholes, &message)) showMessage(QString::fromStdString(message));
    ShowBorehole(Current);
}

void Tbhfrm1::SavePaletteClick() {
    QString name = chooseSaveFile("Text files (*.txt)");
    if (name.isEmpty()) return;
    if (QFileInfo(name).suffix().toLower() != "txt") name = QFileInfo(name).path() + "/" + QFileInfo(name).completeBaseName() + ".txt";
    std::string error;
    if (!SavePatternPalette(nativeFileName(name), Palette, &error)) showMessage("Cannot write " + shownFileName(name));
}

void Tbhfrm1::LoadPaletteClick() {
    const QString name = chooseOpenFile("Text files (*.txt)");
    if (name.isEmpty()) return;
    std::string text;
    if (!readFileText(name, MaxPaletteFileBytes, text)) return;
    std::string message;
    ReadPatternPalette(text, Palette, &message);
    removeStaleTemporaries(nativeFileName(name));
    if (!message.empty()) showMessage(QString::fromStdString(message));
    fillPalette();
}

bool Tbhfrm1::readFileText(const QString& name, std::uintmax_t maxBytes, std::string& text) {
    std::vector<std::uint8_t> bytes;
    if (const std::string why = readBoundedFile(nativeFileName(name), bytes, maxBytes); !why.empty()) {
        showMessage("Cannot read " + shownFileName(name) + ": " + QString::fromStdString(why) + ".");
        return false;
    }
    text.assign(bytes.begin(), bytes.end());
    return true;
}

void Tbhfrm1::SetWidthClick() {
    const auto text = askText("Percent", DefaultBoreholeWidth != 0.0 ? number(DefaultBoreholeWidth) : QString("1"));
    if (!text) return;
    const double v = TextToFloatChecked(text->toStdString(), false, 0, 0);
    if (!(v > 0.0) || v == 123456789.0 || !std::isfinite(v)) {
        showMessage("The width must be a positive number.");
        return;
    }
    DefaultBoreholeWidth = v;
    for (carotagedata& c : Boreholes) c.widthpct = v;
    DrawBoreholes();
}

void Tbhfrm1::SetEditMode(int mode) {
    EditMode = mode == 1 ? 1 : 0;
    const bool layers = EditMode == 0;
    AdvStringGrid1->setVisible(layers);
    findChild<QPushButton*>("SpeedButton3")->setEnabled(layers);
    findChild<QPushButton*>("SpeedButton4")->setEnabled(layers);
    StringGrid1->setEnabled(layers);
    SpeedButton12->setChecked(layers);
    SpeedButton13->setChecked(!layers);
}

void Tbhfrm1::showAndDraw() {
    ShowBorehole(Current);
    DrawBoreholes();
}

void Tbhfrm1::LithologyModeClick() {
    carotagedata* c = cur();
    if (!c || IsParameterColumn(*c) || EditMode == 0) return;
    MakeLithologyColumn(*c);
    SetEditMode(0);
    showAndDraw();
}

void Tbhfrm1::LoggingModeClick() {
    carotagedata* c = cur();
    if (!c || IsParameterColumn(*c)) return;
    if (EditMode == 1 && c->kind == 0) {
        Tcrsett& settings = *settingsWindow();
        settings.fill(*c);
        settings.exec();
        settings.takeBack(*c);
    } else {
        LasNullValue = NoLasNull;
        const QString name = chooseOpenFile("Carotage files (*.txt *.dat *.las)");
        if (!name.isEmpty()) {
            std::string text;
            if (!readFileText(name, MaxLogFileBytes, text)) return;
            if (QFileInfo(name).suffix().toLower().contains("las")) importLasLog(name, text);
            else importTextLog(name, text);
        }
    }
    PrepareLogCurves(Boreholes);
    showAndDraw();
}

void Tbhfrm1::importTextLog(const QString& fileName, const std::string& text) {
    const arofcomplexM rows = ReadTextLog(text);
    carotagedata* c = cur();
    if (rows.empty() || !c) return;
    ApplyTextLog(*c, rows, fileName.toStdString(), 1.0);
    Tcrsett& settings = *settingsWindow();
    settings.fill(*c);
    settings.exec();
    settings.takeBack(*c);
    const double factor = settings.depthFactor();
    for (std::size_t r = 0; r < rows.size(); ++r) c->curve[r] = {rows[r].re * factor, rows[r].im};
}

void Tbhfrm1::importLasLog(const QString& fileName, const std::string& text) {
    LasNullValue = ReadLasNullValue(text);
    Texpdfrmlog& table = *logTableWindow();
    if (!table.LoadTable(text)) {
        showMessage("No numbers in " + fileName);
        return;
    }
    if (table.exec() != QDialog::Accepted) return;
    const LogCurves built = BuildLogCurves(table.table(), table.columns(), LasNullValue);
    Tcrsett& settings = *settingsWindow();
    // The depth unit was chosen in the table.
    settings.ComboBox2->setCurrentIndex(0);
    settings.ComboBox2->setEnabled(false);
    for (int index : ApplyLogCurves(Boreholes, Current, built, fileName.toStdString())) {
        carotagedata& c = Boreholes[static_cast<std::size_t>(index)];
        if (c.widthpct == 0.0) c.widthpct = DefaultBoreholeWidth != 0.0 ? DefaultBoreholeWidth : 2.0;
        settings.fill(c);
        settings.exec();
        settings.takeBack(c);
    }
    settings.ComboBox2->setEnabled(true);
}

bool Tbhfrm1::LoadSectionBackground(const QString& fileName) {
    SecFile sec;
    std::string error;
    QImage picture;
    QString pictureError;
    const bool read = ReadSecFile(nativeFileName(fileName), sec, &error);
    if (read) ReadPictureFile(fileNameFromNative(sec.picture), picture, &pictureError);
    if (!read || picture.isNull()) {
        showMessage(read ? pictureError : QString::fromStdString(error));
    } else {
        BackgroundTool->bitmap = picture;
        BackgroundTool->corner1->setCoords(sec.corner1.re, sec.corner1.im);
        BackgroundTool->corner2->setCoords(sec.corner2.re, sec.corner2.im);
        BackgroundTool->setVisible(true);
    }
    DrawBoreholes();
    return read && !picture.isNull();
}

bool Tbhfrm1::ColumnMouseDown(Qt::MouseButton button, const QPointF& pos) {
    for (const auto& [hit, tool] : columns_) {
        const std::optional<QPointF> at = tool->pictureAt(pos);
        if (!at) continue;
        const std::size_t index = hit; // the list of columns is made anew below
        const double depth = tool->top + at->y() / tool->picture().height() * (tool->bottom - tool->top);
        if (static_cast<int>(index) != Current) {
            Current = static_cast<int>(index);
            showAndDraw(); // the column pictures are made anew
        }
        carotagedata& c = Boreholes[index];
        int layer = -1;
        for (std::size_t k = 0; k < c.depths.size() && layer < 0; ++k)
            if (depth < c.depths[k] && (k == 0 || c.depths[k - 1] < depth)) layer = static_cast<int>(k);
        if (layer >= 0 && c.kind == 2) AdvStringGrid1->setCurrentCell(layer, std::max(AdvStringGrid1->currentColumn(), 0));
        if (c.kind == 2 && button == Qt::RightButton && layer >= 0) {
            LastRow = layer;
            ColourCellClick(layer);
        }
        return true;
    }
    return false;
}

void Tbhfrm1::ColourCellClick(int row) {
    carotagedata* c = cur();
    if (!c || c->kind != 2 || row < 0 || static_cast<std::size_t>(row) >= c->patterns.size()) return;
    if (row != LastRow) {
        LastRow = row;
        return;
    }
    const auto k = static_cast<std::size_t>(row);
    const auto brush = editBrush(c->patterns[k], c->colors[k]);
    if (!brush) return;
    c->patterns[k] = brush->first;
    c->colors[k] = brush->second;
    showAndDraw();
    AdvStringGrid1->setCurrentCell(row, 3);
}

void Tbhfrm1::ColourCellRightClick(int row, const QPoint& globalPos) {
    const carotagedata* c = cur();
    if (!c || c->kind != 2 || row < 0 || static_cast<std::size_t>(row) >= c->patterns.size()) return;
    ExchangePattern = c->patterns[static_cast<std::size_t>(row)];
    ExchangeColor = c->colors[static_cast<std::size_t>(row)];
    ExchangeMenu->popup(globalPos);
}

void Tbhfrm1::ExchangeClick(int command) {
    const auto brush = editBrush(ExchangePattern, ExchangeColor);
    if (!brush) return;
    static constexpr BrushExchange what[] = {BrushExchange::PatternAndColour, BrushExchange::Pattern,
                                             BrushExchange::Colour};
    ExchangeBrush(Boreholes, what[std::clamp(command, 0, 2)], ExchangePattern, ExchangeColor, brush->first,
                  brush->second);
    ExchangePattern = brush->first;
    ExchangeColor = brush->second;
    showAndDraw();
}

void Tbhfrm1::PaletteRightClick(int cell) {
    const carotagedata* c = cur();
    const int layer = AdvStringGrid1->currentRow();
    if (!c || c->kind != 2 || cell < 0 || cell >= static_cast<int>(Palette.size()) || layer < 0 ||
        static_cast<std::size_t>(layer) >= c->patterns.size())
        return;
    Palette[static_cast<std::size_t>(cell)] = {c->patterns[static_cast<std::size_t>(layer)],
                                               c->colors[static_cast<std::size_t>(layer)]};
    fillPalette();
}

void Tbhfrm1::PasteThicknesses() {
    carotagedata* c = cur();
    if (!c || c->kind != 2) return;
    const QStringList lines = QApplication::clipboard()->text().split('\n');
    filling_ = true;
    int row = std::max(AdvStringGrid1->currentRow(), 0);
    for (const QString& line : lines) {
        if (row >= AdvStringGrid1->rowCount()) break;
        if (line.trimmed().isEmpty() && &line == &lines.back()) break; // the clipboard's last line end
        if (QTableWidgetItem* item = AdvStringGrid1->item(row, 1)) item->setText(line.section('\t', 0, 0).trimmed());
        ++row;
    }
    for (int r = 0; r < AdvStringGrid1->rowCount() && static_cast<std::size_t>(r) < c->thick.size(); ++r) {
        QTableWidgetItem* item = AdvStringGrid1->item(r, 1);
        const double v = item ? TextToFloatChecked(item->text().toStdString(), true, 0, 10000) : 123456789.0;
        const bool ok = v != 123456789.0 && std::isfinite(v) && v >= 0.0;
        c->thick[static_cast<std::size_t>(r)] = ok ? v / f() : 0.0;
        if (!ok && item) item->setText("0");
    }
    filling_ = false;
    ThicknessesToDepths(*c);
    showAndDraw();
}

void Tbhfrm1::saveColumnPictures(const QString& fileName) {
    const QDir folder = QFileInfo(fileName).absoluteDir();
    for (const auto& [index, tool] : columns_) {
        const QString path =
            folder.filePath(QString::fromStdString(ColumnPictureName(Boreholes[index], index)) + ".bmp");
        if (fileExists(path) && !askOverwrite(shownFileName(path) + " exists. Replace it?")) continue;
        QImage picture = columnPicture(index, tool->pixelSize()).convertToFormat(QImage::Format_RGB32);
        if (!WritePictureFile(picture, path, "BMP", nullptr)) showMessage("Cannot write " + shownFileName(path));
    }
}

bool Tbhfrm1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == AdvStringGrid1 && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste) && AdvStringGrid1->currentColumn() == 1) {
        PasteThicknesses();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace qv
