/*
 * Edits a layered model against depth, both in a table and by dragging lines in a chart.
 * BuildDepthProfile must run first: it derives the profile from the input and sets up the axes,
 * and ShowProfile then fills the table and draws the lines. Table entries, pasted columns, layer
 * count changes and drags all change the same model in profile_ and end in ShowProfile, which
 * rewrites every column because one edit can affect others. The results are computed from the
 * model when the user applies it.
 */
#include "enginelink/ui/start_model_window.h"

#include "charts/ui/chart_hooks.h"
#include "core/number_text.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include <qcustomplot.h>

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

// How far, in screen pixels, the pointer may be from a line and still pick it.
constexpr int PickPixels = 3;
constexpr const char* BandLayer = "bands";
const char* const LogCaption = "          Set limites +/-, %";
const char* const LinearCaption = "          Set limites +/- ";

QString numberText(double v) { return QString::fromStdString(FloatToTextDigits(v, 2, 1)); }

// Gives no value for text that is not a number and for infinities or NaN. The top, thickness and
// value columns refuse such an entry; the limit columns hand it on to their setters.
std::optional<double> readNumber(const QString& text) {
    const double v = TextToFloatChecked(text.trimmed().toStdString(), true, 0.0, 0.0);
    if (v == NoValue || !std::isfinite(v)) return std::nullopt;
    return v;
}

void setCurve(QCPCurve* curve, const arofcomplexM& points) {
    QVector<double> x, y;
    for (const complex& p : points) {
        x << p.re;
        y << p.im;
    }
    curve->setData(x, y);
}

} // namespace

Tconstrfrm::Tconstrfrm(QWidget* parent) : QDialog(parent) {
    setObjectName("constrfrm");
    setWindowTitle("Start model and constraints");
    resize(900, 600);
    auto* layout = new QGridLayout(this);

    Chart1 = new QCustomPlot(this);
    Chart1->setObjectName("Chart1");
    Chart1->yAxis->setLabel("z,m");
    Chart1->yAxis->setRangeReversed(true); // depth runs down
    Chart1->addLayer(BandLayer, Chart1->layer("main"), QCustomPlot::limBelow);
    auto* bands = new ChartDrawHook(Chart1, BandLayer);
    bands->paint = [this](QCPPainter* painter) { drawBands(painter); };
    Series1 = new QCPCurve(Chart1->xAxis, Chart1->yAxis);
    Series1->setPen(QPen(Qt::red, 2));
    Series2 = new QCPCurve(Chart1->xAxis, Chart1->yAxis);
    Series2->setPen(QPen(Qt::darkGreen, 1));
    Series3 = new QCPCurve(Chart1->xAxis, Chart1->yAxis);
    Series3->setPen(QPen(Qt::darkGreen, 1));
    // Draws neither line nor points. It is there to hold the range of the statistics, which
    // DrawModel reads back when it fits the axes.
    Series4 = new QCPCurve(Chart1->xAxis, Chart1->yAxis);
    Series4->setLineStyle(QCPCurve::lsNone);
    Series4->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssNone));
    layout->addWidget(Chart1, 0, 0, 4, 1);
    layout->setColumnStretch(0, 3);
    layout->setColumnStretch(1, 2);

    AdvStringGrid1 = new QTableWidget(1, 6, this);
    AdvStringGrid1->setObjectName("AdvStringGrid1");
    AdvStringGrid1->setHorizontalHeaderLabels({"N", "Top", "Thickness", "Value", "Lower", "Upper"});
    AdvStringGrid1->verticalHeader()->hide();
    AdvStringGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    AdvStringGrid1->installEventFilter(this);
    layout->addWidget(AdvStringGrid1, 0, 1);

    auto* controls = new QGridLayout;
    auto* layersLabel = new QLabel("      Number of layers", this);
    SpinEdit1 = new QSpinBox(this);
    SpinEdit1->setObjectName("SpinEdit1");
    SpinEdit1->setRange(1, 1000);
    Label2 = new QLabel(LogCaption, this);
    Label2->setObjectName("Label2");
    CheckBox1 = new QCheckBox(this);
    CheckBox1->setObjectName("CheckBox1");
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName("Edit1");
    SpeedButton1 = new QPushButton("Apply", this);
    SpeedButton1->setObjectName("SpeedButton1");
    // Enter ends the typing of a value (the limit spread, the number of layers): as the dialog's
    // default button "Apply" took that key and closed the window before the user had set the rest.
    SpeedButton1->setAutoDefault(false);
    controls->addWidget(layersLabel, 0, 0);
    controls->addWidget(SpinEdit1, 0, 1);
    controls->addWidget(Label2, 1, 0, 1, 2);
    controls->addWidget(CheckBox1, 2, 0);
    controls->addWidget(Edit1, 2, 1);
    controls->addWidget(SpeedButton1, 3, 1);
    layout->addLayout(controls, 1, 1);

    connect(AdvStringGrid1, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        // Filling the table from code raises itemChanged too. Without the flag, each written cell
        // would be validated, which refills the table and starts over.
        if (filling_) return;
        AdvStringGrid1CellValidate(item->row(), item->column(), item->text());
    });
    connect(SpinEdit1, &QSpinBox::valueChanged, this, &Tconstrfrm::SpinEdit1Change);
    connect(CheckBox1, &QCheckBox::toggled, this, [this](bool on) { profile_.limitsOn = on; });
    // textEdited fires for typing but not for setText, so BuildDepthProfile can fill the box
    // without having the spread parsed again. Text that is no number stores NoValue.
    connect(Edit1, &QLineEdit::textEdited, this, [this](const QString& text) {
        profile_.spreadText = text.toStdString();
        profile_.spread = readNumber(text).value_or(NoValue);
    });
    connect(SpeedButton1, &QPushButton::clicked, this, &Tconstrfrm::SpeedButton1Click);
    connect(Chart1, &QCustomPlot::mousePress, this, &Tconstrfrm::Chart1MouseDown);
    connect(Chart1, &QCustomPlot::mouseMove, this, &Tconstrfrm::Chart1MouseMove);
    connect(Chart1, &QCustomPlot::mouseRelease, this, &Tconstrfrm::Chart1MouseUp);
}

void Tconstrfrm::BuildDepthProfile() {
    // A picked segment refers to a layer of the old model and must not outlive it.
    drag_.reset();
    // The qv:: prefix picks the free function; the plain name would call this method again. The
    // table and the model lines are not filled here, so ShowProfile has to follow.
    profile_ = qv::BuildDepthProfile(in, CheckBox1->isChecked());
    Edit1->setText(QString::fromStdString(profile_.spreadText));
    Label2->setText(in.LogMode ? LogCaption : LinearCaption);
    {
        // Unblocked, going back to 1 would run SetLayerCount on the profile just built.
        const QSignalBlocker block(SpinEdit1);
        SpinEdit1->setValue(1);
    }
    AdvStringGrid1->setRowCount(1);

    QCPAxis* x = Chart1->xAxis;
    if (in.LogMode) {
        // The scale and the ticker are switched together, since a linear ticker places its marks
        // poorly on a logarithmic axis.
        x->setScaleType(QCPAxis::stLogarithmic);
        x->setTicker(QSharedPointer<QCPAxisTickerLog>(new QCPAxisTickerLog));
    } else {
        x->setScaleType(QCPAxis::stLinear);
        x->setTicker(QSharedPointer<QCPAxisTicker>(new QCPAxisTicker));
    }
    // Series4 spans the per-level minima and maxima and the depth range.
    const DepthLevelStats& s = profile_.stats;
    // Starting from the first layer's value gives a usable range even without statistics; the
    // model must therefore have at least one layer.
    double lo = profile_.model.Values[0], hi = lo;
    for (std::size_t k = 0; k < s.size(); ++k) {
        lo = std::min(lo, s.Min[k]);
        hi = std::max(hi, s.Max[k]);
    }
    // A logarithmic axis cannot show zero or less. With lo = 0, hi = 500 and a MinValue of 0.1,
    // the lower end becomes max(0.1, 0.5) = 0.5.
    if (in.LogMode && lo <= 0.0) lo = std::max(in.MinValue, hi * 1e-3);
    setCurve(Series4, {{lo, 0.0}, {hi, deepest()}});
}

double Tconstrfrm::deepest() const {
    const arofdoubleM& d = profile_.in.Depths;
    // Never below 0.1, so the depth axis keeps a positive height even with no depths or a last
    // depth of 0.
    return d.empty() ? 1.0 : std::max(d.back(), 0.1);
}

// Changing an item raises itemChanged, so callers set filling_ around this. The table owns the
// items, and an existing one is reused.
void Tconstrfrm::setCell(int row, int column, const QString& text, bool editable) {
    QTableWidgetItem* item = AdvStringGrid1->item(row, column);
    if (!item) {
        item = new QTableWidgetItem;
        AdvStringGrid1->setItem(row, column, item);
    }
    item->setText(text);
    item->setTextAlignment(Qt::AlignCenter);
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    if (editable) flags |= Qt::ItemIsEditable;
    item->setFlags(flags);
}

QString Tconstrfrm::cellText(int row, int column) const {
    const QTableWidgetItem* item = AdvStringGrid1->item(row, column);
    return item ? item->text() : QString();
}

void Tconstrfrm::ShowTops() {
    const LayeredModel& m = profile_.model;
    filling_ = true;
    AdvStringGrid1->setRowCount(m.count());
    for (int r = 0; r < m.count(); ++r) {
        setCell(r, 0, QString::number(r + 1), false);
        // The first layer's top is shown but cannot be edited; the other tops can.
        setCell(r, 1, numberText(m.Tops[r]), r > 0);
    }
    filling_ = false;
}

void Tconstrfrm::ShowThicknesses() {
    const LayeredModel& m = profile_.model;
    filling_ = true;
    AdvStringGrid1->setRowCount(m.count());
    // The last layer has no layer below to end it, so its thickness shows as "*" and is read-only.
    for (int r = 0; r < m.count(); ++r)
        setCell(r, 2, r + 1 < m.count() ? numberText(m.thickness(r)) : QString("*"), r + 1 < m.count());
    filling_ = false;
}

void Tconstrfrm::ShowValues() {
    const LayeredModel& m = profile_.model;
    filling_ = true;
    AdvStringGrid1->setRowCount(m.count());
    for (int r = 0; r < m.count(); ++r) setCell(r, 3, numberText(m.Values[r]), true);
    filling_ = false;
}

void Tconstrfrm::ShowLowerLimits() {
    const LayeredModel& m = profile_.model;
    filling_ = true;
    AdvStringGrid1->setRowCount(m.count());
    // "*" marks a layer without limits. The cell stays editable, so that a limit can still be
    // typed in.
    for (int r = 0; r < m.count(); ++r) setCell(r, 4, m.hasLimits(r) ? numberText(m.Lower[r]) : "*", true);
    filling_ = false;
}

void Tconstrfrm::ShowUpperLimits() {
    const LayeredModel& m = profile_.model;
    filling_ = true;
    AdvStringGrid1->setRowCount(m.count());
    for (int r = 0; r < m.count(); ++r) setCell(r, 5, m.hasLimits(r) ? numberText(m.Upper[r]) : "*", true);
    filling_ = false;
}

// The common last step after a change to the model. It also restores the old text of a refused
// entry, because the table is rewritten from the model.
void Tconstrfrm::ShowProfile() {
    ShowLowerLimits();
    ShowUpperLimits();
    ShowValues();
    ShowThicknesses();
    ShowTops();
    DrawModel();
}

arofdoubleM Tconstrfrm::limitLine(bool lower) const {
    const LayeredModel& m = profile_.model;
    arofdoubleM out;
    // A layer without limits falls back to its value, so the limit line has no gap and runs on top
    // of the model line there.
    for (int r = 0; r < m.count(); ++r) out.push_back(m.hasLimits(r) ? (lower ? m.Lower[r] : m.Upper[r]) : m.Values[r]);
    return out;
}

void Tconstrfrm::DrawModel() {
    const LayeredModel& m = profile_.model;
    setCurve(Series1, StaircasePoints(m.Tops, m.Values, deepest()));
    setCurve(Series2, StaircasePoints(m.Tops, limitLine(true), deepest()));
    setCurve(Series3, StaircasePoints(m.Tops, limitLine(false), deepest()));
    // The axes span the statistics, the model and its limits.
    bool found = false;
    QCPRange values = Series4->getKeyRange(found);
    for (QCPCurve* c : {Series1, Series2, Series3}) {
        bool ok = false;
        // On a logarithmic axis values of zero or less are left out of the range, as they have no
        // position on it.
        const QCPRange r = c->getKeyRange(ok, in.LogMode ? QCP::sdPositive : QCP::sdBoth);
        if (ok) values.expand(r);
    }
    // A range of one value is widened: 10 becomes 5 to 20 in logarithmic mode and 5 to 21 in
    // linear mode. The extra 1 also gives a lone 0 some width, from 0 to 1.
    if (values.lower == values.upper) values = QCPRange(values.lower * 0.5, values.upper * 2.0 + (in.LogMode ? 0.0 : 1.0));
    // A little room on both sides, so that a line at the end of the range can still be picked.
    if (in.LogMode)
        values = QCPRange(values.lower / 1.25, values.upper * 1.25);
    else
        values = QCPRange(values.lower - 0.05 * values.size(), values.upper + 0.05 * values.size());
    Chart1->xAxis->setRange(values);
    // A last layer that starts below the deepest depth still gets 0.1 of height. pickSegment
    // computes the same bottom, and the two must stay equal for picking to match the drawing.
    Chart1->yAxis->setRange(0.0, std::max(deepest(), m.Tops.back() + 0.1));
    Chart1->replot();
}

void Tconstrfrm::drawBands(QCPPainter* painter) {
    const DepthLevelStats& s = profile_.stats;
    const arofdoubleM& d = profile_.in.Depths;
    // Needs one more depth than there are levels. An empty profile, as before the first build,
    // draws nothing.
    if (s.size() == 0 || s.size() + 1 != d.size()) return;
    const QCPAxis* x = Chart1->xAxis;
    const QCPAxis* y = Chart1->yAxis;
    // Steps from level to level, the last one down to the axis maximum.
    auto band = [&](const arofdoubleM& left, const arofdoubleM& right, QColor colour) {
        // One closed outline: down the left side step by step, then back up the right side. With
        // depths 0, 5, 12 and two levels, the first step spans 0 to 5 and the second runs from 5
        // to the end of the axis.
        QPolygonF polygon;
        const std::size_t n = left.size();
        for (std::size_t k = 0; k < n; ++k) {
            const double bottom = k + 1 < n ? d[k + 1] : y->range().upper;
            polygon << QPointF(x->coordToPixel(left[k]), y->coordToPixel(d[k]))
                    << QPointF(x->coordToPixel(left[k]), y->coordToPixel(bottom));
        }
        // The index is unsigned, so it is tested before being lowered; a condition of k >= 0 would
        // never end the loop.
        for (std::size_t k = n; k-- > 0;) {
            const double bottom = k + 1 < n ? d[k + 1] : y->range().upper;
            polygon << QPointF(x->coordToPixel(right[k]), y->coordToPixel(bottom))
                    << QPointF(x->coordToPixel(right[k]), y->coordToPixel(d[k]));
        }
        colour.setAlpha(51); // 80 % transparent
        painter->setPen(Qt::NoPen);
        painter->setBrush(colour);
        painter->drawPolygon(polygon);
    };
    // The blue band is painted second and lies over the yellow one; both let the grid and each
    // other show through.
    band(s.Min, s.Max, Qt::yellow);
    band(s.LowerBand, s.UpperBand, Qt::blue);
}

bool Tconstrfrm::AdvStringGrid1CellValidate(int row, int column, const QString& text) {
    LayeredModel& m = profile_.model;
    // Also covers table rows that the model does not have. The result tells whether the entry was
    // taken; the number column is always refused.
    if (row < 0 || row >= m.count()) return false;
    const std::optional<double> v = readNumber(text);
    bool ok = false;
    switch (column) {
    case 1: ok = v && SetLayerTop(m, row, *v); break;
    case 2: ok = v && SetLayerThickness(m, row, *v); break;
    case 3: ok = v && SetLayerValue(profile_, m, row, *v); break;
    // The limit setters get the optional itself, so an entry that is no number reaches them as "no
    // value" instead of being refused here.
    case 4: ok = SetLayerLower(profile_, m, row, v); break;
    case 5: ok = SetLayerUpper(profile_, m, row, v); break;
    default: break;
    }
    // A refused entry shows the old text again; every column is rewritten, since a value edit
    // may have moved the limits.
    ShowProfile();
    return ok;
}

bool Tconstrfrm::eventFilter(QObject* watched, QEvent* event) {
    // Catches the paste key when the table itself has the focus. An open cell editor gets its own
    // key events and pastes as usual.
    if (watched == AdvStringGrid1 && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste)) {
        pasteColumn();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void Tconstrfrm::pasteColumn() {
    const int column = AdvStringGrid1->currentColumn();
    int row = std::max(AdvStringGrid1->currentRow(), 0);
    // Excludes the number column and also -1, which means that no cell is current.
    if (column < 1) return;
    const QStringList lines = QApplication::clipboard()->text().split('\n');
    for (QString line : lines) {
        // Takes the text before the first tab and trims it, which also removes a carriage return.
        // Blank lines use up no row: "5", a blank line and "7" pasted at row 0 go into rows 0 and
        // 1.
        line = line.section('\t', 0, 0).trimmed();
        if (line.isEmpty()) continue;
        if (row >= profile_.model.count()) break;
        // Each line is checked like a typed entry. A refused one leaves its cell as it was, and
        // the next line still goes one row further down.
        AdvStringGrid1CellValidate(row, column, line);
        ++row;
    }
}

void Tconstrfrm::SpinEdit1Change(int value) {
    // With no current cell the row is -1, which the clamp turns into the first layer.
    const int row = std::clamp(AdvStringGrid1->currentRow(), 0, profile_.model.count() - 1);
    SetLayerCount(profile_, row, value);
    ShowProfile();
}

void Tconstrfrm::ComputeCellLayers() { results = qv::ComputeCellLayers(profile_.model, in.Depths, in.LogMode); }

void Tconstrfrm::SpeedButton1Click() {
    // The results must be ready before accept, because that ends the dialog and lets the caller go
    // on.
    ComputeCellLayers();
    accept();
}

std::optional<Tconstrfrm::DragPick> Tconstrfrm::pickSegment(const QPointF& pixel) const {
    const LayeredModel& m = profile_.model;
    const QCPAxis* x = Chart1->xAxis;
    const QCPAxis* y = Chart1->yAxis;
    // The model line is tested first, so it wins where a limit line lies on it, as it does for
    // layers without limits. The position in this array plus one is the series number in the pick.
    const arofdoubleM lines[3] = {m.Values, limitLine(true), limitLine(false)};
    const double bottom = std::max(deepest(), m.Tops.back() + 0.1);
    for (int s = 0; s < 3; ++s) {
        const arofdoubleM& v = lines[s];
        for (int r = 0; r < m.count(); ++r) {
            const double y0 = y->coordToPixel(m.Tops[r]);
            const double y1 = y->coordToPixel(r + 1 < m.count() ? m.Tops[r + 1] : bottom);
            const double px = x->coordToPixel(v[r]);
            // Vertical part of layer r, which is dragged sideways. With the line at pixel 200, a
            // pointer at 203 hits and one at 204 misses.
            if (std::fabs(pixel.x() - px) <= PickPixels && pixel.y() >= std::min(y0, y1) - PickPixels &&
                pixel.y() <= std::max(y0, y1) + PickPixels)
                return DragPick{s + 1, r, false};
            // The first layer has no step above it, so a pick with top set has a layer of at least
            // 1; the drag code relies on this when it reads the top before.
            if (r == 0) continue;
            const double a = x->coordToPixel(v[r - 1]);
            if (std::fabs(pixel.y() - y0) <= PickPixels && pixel.x() >= std::min(a, px) - PickPixels &&
                pixel.x() <= std::max(a, px) + PickPixels)
                return DragPick{s + 1, r, true};
        }
    }
    return std::nullopt;
}

void Tconstrfrm::Chart1MouseDown(QMouseEvent* event) {
    // Pressing another button also ends a drag that is under way.
    drag_.reset();
    if (event->button() == Qt::LeftButton) drag_ = pickSegment(event->position());
}

void Tconstrfrm::Chart1MouseMove(QMouseEvent* event) {
    // Without a drag the move merely shows what a press would pick: an up-down cursor over a layer
    // top, a sideways one over a value or limit.
    if (!drag_ || !(event->buttons() & Qt::LeftButton)) {
        const std::optional<DragPick> over = pickSegment(event->position());
        Chart1->setCursor(!over ? Qt::ArrowCursor : over->top ? Qt::SizeVerCursor : Qt::SizeHorCursor);
        return;
    }
    LayeredModel& m = profile_.model;
    const int r = drag_->layer;
    // The number of layers may have shrunk since the press.
    if (r < 0 || r >= m.count()) return;
    const double L = in.MinValue, U = in.MaxValue;
    bool moved = false;
    if (drag_->top) {
        const double z = Chart1->yAxis->pixelToCoord(event->position().y());
        const double below = r + 1 < m.count() ? m.Tops[r + 1] : Chart1->yAxis->range().upper;
        // A top must stay strictly between its neighbours. With tops 0, 5 and 12, the middle one
        // moves between 0 and 12; positions beyond are ignored, so the line stops at the last good
        // one. The tops are shared, so dragging a step of a limit line moves the same top.
        if (z > m.Tops[r - 1] && z < below) {
            m.Tops[r] = z;
            moved = true;
        }
    } else {
        const double v = Chart1->xAxis->pixelToCoord(event->position().x());
        if (drag_->series == 1) {
            // The value stays within its layer's limits, or within the overall minimum and maximum
            // if the layer has none.
            const double lo = m.hasLimits(r) ? m.Lower[r] : L, hi = m.hasLimits(r) ? m.Upper[r] : U;
            if (v >= lo && v <= hi) {
                m.Values[r] = v;
                moved = true;
            }
        } else if (drag_->series == 2) {
            // The range is tested first, so the setter is not called for a lower limit above the
            // value. With L = 1 and a value of 50, the limit can go from 1 to 50.
            moved = v >= L && v <= m.Values[r] && SetLayerLower(profile_, m, r, v);
        } else {
            moved = v >= m.Values[r] && v <= U && SetLayerUpper(profile_, m, r, v);
        }
    }
    if (!moved) return;
    // The pointer is left where it is: a window may not move it on every desktop.
    ShowProfile();
}

// Nothing is left to commit, as each accepted move has already changed the model.
void Tconstrfrm::Chart1MouseUp(QMouseEvent*) { drag_.reset(); }

} // namespace qv
