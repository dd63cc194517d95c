/*
 * Edits a colour palette in place through a strip with movable ticks, a table of 256 colours and
 * optional stepping. PaletteImage paints the strip and converts mouse positions to percentages,
 * while the tick object held by Tgradfrmsetup handles selecting, dragging and deleting. Edits go
 * directly into the palette given to the constructor, followed by a repaint, so closing the dialog
 * restores nothing. Call LoadPalette before showing it: done() writes the step controls back into
 * the palette, whatever they hold.
 */
#include "charts/ui/palette_dialog.h"
#include "charts/ui/qt_color.h"

#include "charts/palette_files.h"
#include "platform/file_names.h"
#include "platform/ui/file_dialogs.h"

#include <qcustomplot.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace qv {

namespace {
// PaletteImage leaves 10 pixels free on either side for ticks at 0 and 100 %, so 324 columns carry
// colour.
constexpr int ImageWidth = 344;
constexpr int ImageHeight = 49;
constexpr int AxisHeight = 20;
// The value axis runs from 3 % to 97 % of the strip, with labels at least this far apart.
constexpr double AxisInset = 0.03;
constexpr int AxisLabelSpacing = 50;
// Blank pixels kept between the ends of neighbouring labels.
constexpr int AxisLabelGap = 4;

struct AxisLabel {
    double value;
    QString text;
};

/// Round values of one kind (multiples of a step, or chosen mantissas of each power of ten) inside
/// [lo, hi], each with its label text.
std::vector<AxisLabel> labelsOfStep(double lo, double hi, double step) {
    std::vector<AxisLabel> out;
    // The tolerance saves a bound that is itself a multiple: 0.3 / 0.1 evaluates to just under 3,
    // and a bare floor would lose the label at 0.3.
    const double first = std::ceil(lo / step - 1e-9), last = std::floor(hi / step + 1e-9);
    // Gives up on steps far too fine for the range. Written as a negation so that NaN bounds also
    // return here.
    if (!(last - first < 1000)) return out;
    for (double k = first; k <= last; ++k) {
        // The zero test also replaces the negative zero that std::ceil yields between -1 and 0.
        const double v = k == 0 ? 0.0 : k * step; // k * step, never a sum of steps: no drift
        out.push_back({v, QString::number(v, 'g', 6)});
    }
    return out;
}

// Needs lo above zero because of the logarithms; ShowValueAxis checks this before asking for
// logarithmic labels. The mantissas must ascend, as valueAxisLabels compares neighbours only.
std::vector<AxisLabel> labelsOfDecades(double lo, double hi, std::initializer_list<int> mantissas, int decadeStep) {
    std::vector<AxisLabel> out;
    const int e0 = static_cast<int>(std::floor(std::log10(lo))), e1 = static_cast<int>(std::ceil(std::log10(hi)));
    if (e1 - e0 > 600) return out;
    for (int e = e0; e <= e1; ++e) {
        // Keeps exponents divisible by decadeStep, negative ones included: a step of 3 keeps -3, 0
        // and 3.
        if (((e % decadeStep) + decadeStep) % decadeStep != 0) continue;
        for (int m : mantissas) {
            const double v = m * std::pow(10.0, e);
            // The first and last decade may reach past the range, so each value is tested. For 3
            // to 200, mantissa 2 drops 2 and keeps 20 and 200. The small relative margin absorbs
            // rounding at the bounds.
            if (v >= lo * (1 - 1e-12) && v <= hi * (1 + 1e-12)) out.push_back({v, QString::number(v, 'g', 6)});
        }
    }
    return out;
}

/// The labels of the value strip: of the round value sets that fit, the one with the most labels.
/// A set fits when every label lies inside the strip, neighbouring labels stand at least
/// AxisLabelSpacing pixels apart and their texts keep a gap. `pixelOf` places a value on the strip.
std::vector<AxisLabel> valueAxisLabels(double lo, double hi, bool logarithmic, const std::function<double(double)>& pixelOf,
                                       int stripWidth, const QFontMetrics& metrics) {
    std::vector<std::vector<AxisLabel>> candidates;
    if (logarithmic) {
        candidates.push_back(labelsOfDecades(lo, hi, {1, 2, 3, 4, 5, 6, 7, 8, 9}, 1));
        candidates.push_back(labelsOfDecades(lo, hi, {1, 2, 5}, 1));
        candidates.push_back(labelsOfDecades(lo, hi, {1, 3}, 1));
        for (int d : {1, 2, 3, 5, 10, 20, 50, 100})
            candidates.push_back(labelsOfDecades(lo, hi, {1}, d));
    }
    // Plain steps also serve a logarithmic range narrower than a power of ten or so.
    const int e0 = static_cast<int>(std::floor(std::log10(hi - lo))) - 2;
    // Brackets the span with steps from about a hundredth of it upwards: for a span of 340, e0 is
    // 0 and the steps run 1, 2, 5, 10 and so on to 5000.
    for (int e = e0; e <= e0 + 3; ++e)
        for (int m : {1, 2, 5}) candidates.push_back(labelsOfStep(lo, hi, m * std::pow(10.0, e)));

    std::vector<AxisLabel> best;
    for (std::vector<AxisLabel>& set : candidates) {
        std::vector<AxisLabel> inside;
        std::vector<double> centre, half;
        for (AxisLabel& l : set) {
            const double c = pixelOf(l.value), h = metrics.horizontalAdvance(l.text) / 2.0;
            // The kit leaves out a label that would touch the strip's edge.
            if (c - h < AxisLabelGap || c + h > stripWidth - AxisLabelGap) continue;
            inside.push_back(std::move(l));
            centre.push_back(c);
            half.push_back(h);
        }
        bool fits = true;
        // Checking neighbours is enough because each set is in ascending order. Labels dropped at
        // the edges no longer count, so they cannot spoil a set.
        for (std::size_t i = 1; i < inside.size() && fits; ++i)
            fits = centre[i] - centre[i - 1] >= AxisLabelSpacing && centre[i] - half[i] - (centre[i - 1] + half[i - 1]) >= AxisLabelGap;
        // Only a strictly larger set replaces the best, so on a tie the earlier candidate wins,
        // which puts decade labels ahead of plain steps. If no set fits, the result is empty.
        if (fits && inside.size() > best.size()) best = std::move(inside);
    }
    return best;
}
} // namespace

PaletteImage::PaletteImage(Tgradfrmsetup& dialog) : QWidget(&dialog), dialog_(dialog) {
    setFixedSize(ImageWidth, ImageHeight);
    setMouseTracking(true);
}

// Maps 0 % to pixel 10, 50 % to 172 and 100 % to 334 at the fixed width of 344.
int PaletteImage::pixelOf(double percent) const {
    return static_cast<int>(std::nearbyint((width() - 20) * percent / 100.0 + 10));
}

// Inverse of pixelOf without rounding or clamping: pixel 0 gives about -3.1 %.
double PaletteImage::percentOf(int x) const { return (x - 10.0) / (width() - 20) * 100.0; }

void PaletteImage::paintEvent(QPaintEvent*) {
    TGradPalette& palette = dialog_.palette();
    const int w = width(), h = height();
    QPainter painter(this);
    painter.fillRect(0, 0, w, 11, Qt::white);
    // Runs before the positions are used for interpolation and for placing the ticks.
    palette.CheckPositions();
    const int columns = w - 20;
    arofintM colours;
    if (palette.Stepped && palette.AllowSteps != 0 && palette.Steps > 0) {
        const arofintM t = InterpolateColorsAt(palette.Steps, palette.Colors, palette.Positions);
        colours.resize(static_cast<std::size_t>(columns));
        for (int i = 0; i < columns; ++i) {
            // Subtracting 0.5 gives every step a band of about equal width. With 4 steps over 324
            // columns, column 0 yields -0.5, which rounds to 0, and column 323 yields 3.49, which
            // rounds to 3.
            const int k = static_cast<int>(std::nearbyint(static_cast<double>(i) * palette.Steps / columns - 0.5));
            colours[i] = t[static_cast<std::size_t>(std::clamp(k, 0, palette.Steps))];
        }
    } else {
        colours = InterpolateColorsAt(columns, palette.Colors, palette.Positions);
    }
    for (int x = 10; x <= w - 11; ++x) {
        painter.setPen(toQColor(colours[static_cast<std::size_t>(x - 10)]));
        painter.drawLine(x, 10, x, h);
    }
    painter.setPen(Qt::black);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(10, 10, w - 20, h - 10);
    for (int k = 0; k < static_cast<int>(palette.Positions.size()); ++k) {
        const int a = pixelOf(palette.Positions[k]);
        // A tick is a pentagon whose tip touches the top of the colour band at row 10.
        const QPoint marker[5] = {{a, 10}, {a - 3, 7}, {a - 4, 1}, {a + 4, 1}, {a + 3, 7}};
        painter.setBrush(QColor(192, 192, 192));
        painter.setPen(k == dialog_.ticks().SelectedTick ? Qt::red : Qt::gray);
        painter.drawPolygon(marker, 5);
    }
    const arofintM& hist = dialog_.PaletteHistogram;
    // Histograms with fewer than 12 bins are not drawn.
    if (hist.size() >= 12) {
        const auto [lo, hi] = std::minmax_element(hist.begin(), hist.end());
        // A flat histogram would divide by zero; with a span of 1 it becomes a straight line at
        // the bottom.
        const double span = *hi > *lo ? *hi - *lo : 1.0;
        const int n = static_cast<int>(hist.size());
        QPolygon line;
        // Each bin is plotted at its centre. At a height of 49 the lowest count lies on row 47 and
        // the highest on row 22.
        for (int j = 0; j < n; ++j)
            line << QPoint(static_cast<int>(std::nearbyint(columns * (j + 0.5) / n + 10)),
                           static_cast<int>(std::nearbyint(h - 2 - (h / 2.0) * (hist[j] - *lo) / span)));
        painter.setPen(QColor(192, 192, 192));
        painter.drawPolyline(line);
    }
}

void PaletteImage::mousePressEvent(QMouseEvent* event) {
    // Ticks can be picked only in the rows above the colour band.
    if (event->position().y() > 9) return;
    const int chosen = dialog_.ticks().press(dialog_.palette(), percentOf(event->position().toPoint().x()),
                                             event->modifiers() & Qt::ControlModifier,
                                             event->button() == Qt::LeftButton, width() - 20);
    // A negative result means the press chose no tick, so neither the colour table nor the strip
    // needs an update.
    if (chosen < 0) return;
    emit tickChosen(chosen);
    update();
}

// Mouse tracking delivers moves with no button held as well; the tick object decides whether
// anything changed, and only then is the strip repainted.
void PaletteImage::mouseMoveEvent(QMouseEvent* event) {
    if (dialog_.ticks().move(dialog_.palette(), percentOf(event->position().toPoint().x()))) update();
}

void PaletteImage::mouseReleaseEvent(QMouseEvent*) { dialog_.ticks().release(); }

Tgradfrmsetup::Tgradfrmsetup(TGradPalette& palette, QWidget* parent) : QDialog(parent), palette_(palette) {
    setWindowTitle(tr("Color palette"));
    auto* layout = new QVBoxLayout(this);

    predefined_ = new QComboBox(this);
    for (const char* name : PredefinedPaletteNames) predefined_->addItem(tr(name));
    predefined_->setCurrentIndex(6);
    predefined_->setToolTip(tr("Set of predefined color palettes"));
    layout->addWidget(predefined_);

    image_ = new PaletteImage(*this);
    layout->addWidget(image_);

    axis_ = new QCustomPlot(this);
    axis_->setFixedSize(ImageWidth, AxisHeight);
    axis_->setBackground(Qt::white);
    axis_->legend->setVisible(false);
    for (QCPAxis* a : {axis_->yAxis, axis_->xAxis2, axis_->yAxis2})
        a->setVisible(false);
    axis_->xAxis->grid()->setVisible(false);
    QFont labelFont = axis_->xAxis->tickLabelFont();
    labelFont.setPixelSize(9);
    axis_->xAxis->setTickLabelFont(labelFont);
    // Rounds 344 * 0.03 = 10.32 to 10 pixels, the same margin as the strip's, so values line up
    // with the colours above.
    const int inset = static_cast<int>(std::lround(ImageWidth * AxisInset));
    axis_->axisRect()->setAutoMargins(QCP::msNone);
    // The plot area keeps a single pixel of height; the other 19 hold the labels.
    axis_->axisRect()->setMargins(QMargins(inset, 0, inset, AxisHeight - 1));
    axis_->setInteractions(QCP::Interactions());
    // Stays hidden unless ShowValueAxis is called.
    axis_->hide();
    layout->addWidget(axis_);

    grid_ = new QTableWidget(16, 16, this);
    grid_->setToolTip(tr("Choose color from table for color ticks"));
    grid_->horizontalHeader()->hide();
    grid_->verticalHeader()->hide();
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The default minimum depends on the style and may exceed the 12-pixel rows set below.
    grid_->horizontalHeader()->setMinimumSectionSize(8);
    grid_->verticalHeader()->setMinimumSectionSize(8);
    for (int i = 0; i < 16; ++i) {
        grid_->setColumnWidth(i, 20);
        grid_->setRowHeight(i, 12);
    }
    for (int i = 0; i < 256; ++i) {
        auto* item = new QTableWidgetItem;
        item->setBackground(toQColor(PaletteColorGrid()[static_cast<std::size_t>(i)]));
        // Row by row, index = row * 16 + column. The click handler and selectGridColorOfTick rely
        // on the same mapping.
        grid_->setItem(i / 16, i % 16, item);
    }
    grid_->setFixedSize(16 * 20 + 4, 16 * 12 + 4);
    layout->addWidget(grid_);

    auto* row = new QHBoxLayout;
    continuous_ = new QCheckBox(tr("Continuous"), this);
    continuous_->setToolTip(tr("Interpolated or stepped palette"));
    stepsLabel_ = new QLabel(tr("N step"), this);
    steps_ = new QSpinBox(this);
    steps_->setRange(4, 50);
    steps_->setValue(4);
    steps_->setToolTip(tr("Number of steps of stepped palette"));
    stepsLabel_->hide();
    steps_->hide();
    auto* load = new QPushButton(tr("Load"), this);
    auto* save = new QPushButton(tr("Save"), this);
    row->addWidget(continuous_);
    row->addWidget(stepsLabel_);
    row->addWidget(steps_);
    row->addStretch();
    row->addWidget(load);
    row->addWidget(save);
    layout->addLayout(row);

    // activated fires only on a user's choice, so preselecting entry 6 above leaves the palette
    // alone.
    connect(predefined_, &QComboBox::activated, this, [this](int index) {
        SetPredefinedPalette(palette_, index);
        DrawPalette();
    });
    connect(grid_, &QTableWidget::cellClicked, this, [this](int r, int c) {
        const int k = ticks_.SelectedTick;
        // A click counts only while a tick is selected, and the index is checked because the
        // palette may have fewer colours by now.
        if (k < 0 || k >= static_cast<int>(palette_.Colors.size())) return;
        palette_.Colors[k] = PaletteColorGrid()[static_cast<std::size_t>(r * 16 + c)];
        DrawPalette();
    });
    // clicked, unlike toggled, is not emitted by setChecked, so LoadPalette can set the box
    // without starting this handler.
    connect(continuous_, &QCheckBox::clicked, this, [this](bool checked) {
        palette_.Stepped = !checked;
        updateStepControls();
        DrawPalette();
    });
    connect(steps_, &QSpinBox::valueChanged, this, [this](int value) {
        palette_.Steps = value;
        DrawPalette();
    });
    // The form sees the Delete key before the focused list or colour grid, which would take it for
    // a search; the step field, while the user types in it, claims the key for its text first.
    auto* deleteKey = new QShortcut(QKeySequence(Qt::Key_Delete), this);
    deleteKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(deleteKey, &QShortcut::activated, this, &Tgradfrmsetup::deleteSelectedTick);
    connect(image_, &PaletteImage::tickChosen, this, [this](int) { selectGridColorOfTick(); });
    connect(load, &QPushButton::clicked, this, [this] {
        const QString path = openFileName(this, tr("Load palette"), {}, tr("Color scale files (*.csf *.clr)"));
        if (!path.isEmpty()) loadFile(path);
    });
    connect(save, &QPushButton::clicked, this, [this] {
        const QString path = saveFileName(this, tr("Save palette"), {}, tr("Color scale files (*.csf)"));
        if (!path.isEmpty()) saveFile(path);
    });
}

void Tgradfrmsetup::LoadPalette() {
    continuous_->setChecked(!palette_.Stepped);
    {
        // setValue clamps to 4..50 and would otherwise trigger the handler that writes the result
        // into the palette while it is still being loaded.
        const QSignalBlocker block(steps_);
        steps_->setValue(palette_.Steps);
    }
    updateStepControls();
    DrawPalette();
}

// Only schedules a repaint; paintEvent then reads the palette afresh, so several edits in a row
// cost one painting.
void Tgradfrmsetup::DrawPalette() { image_->update(); }

// Accepts the bounds in either order.
void Tgradfrmsetup::ShowValueAxis(double lo, double hi, bool logarithmic) {
    if (lo > hi) std::swap(lo, hi);
    QCPAxis* x = axis_->xAxis;
    x->setScaleType(logarithmic ? QCPAxis::stLogarithmic : QCPAxis::stLinear);
    x->setRange(lo, hi);
    // The kit's own tickers only aim at a number of ticks; on a logarithmic range shorter than
    // two powers of ten they fall back to even steps, whose labels then crowd the upper end.
    auto ticker = QSharedPointer<QCPAxisTickerText>::create();
    ticker->setSubTickCount(0);
    // Equal bounds would divide by zero in pixelOf, and a logarithm needs positive values. In such
    // cases the axis appears without labels.
    const bool usable = std::isfinite(lo) && std::isfinite(hi) && hi > lo && (!logarithmic || lo > 0);
    if (usable) {
        // The strip's own geometry, not the kit's: a strip never shown yet has not been laid out.
        const double inset = std::lround(ImageWidth * AxisInset), length = ImageWidth - 2 * inset;
        const auto scaled = [logarithmic](double v) { return logarithmic ? std::log(v) : v; };
        // Interpolates between the bounds on the chosen scale: on a logarithmic axis from 1 to
        // 100, the value 10 lands at 10 + 0.5 * 324 = 172.
        const auto pixelOf = [&](double v) { return inset + (scaled(v) - scaled(lo)) / (scaled(hi) - scaled(lo)) * length; };
        for (const AxisLabel& l : valueAxisLabels(lo, hi, logarithmic, pixelOf, ImageWidth, QFontMetrics(x->tickLabelFont())))
            ticker->addTick(l.value, l.text);
    }
    x->setTicker(ticker);
    axis_->show();
    axis_->replot();
}

// Finds exact matches only and returns the first one, or -1 when the table lacks the colour.
int Tgradfrmsetup::FindGridColor(TColor color) const {
    const auto& g = PaletteColorGrid();
    const auto it = std::find(g.begin(), g.end(), color);
    return it == g.end() ? -1 : static_cast<int>(it - g.begin());
}

bool Tgradfrmsetup::loadFile(const QString& path) {
    std::string error;
    if (!LoadPaletteFile(nativeFileName(path), palette_, &error)) {
        QMessageBox::warning(this, windowTitle(), QString::fromStdString(error));
        return false;
    }
    // The selected index belonged to the old palette and may not exist in the loaded one.
    ticks_.reset();
    DrawPalette();
    return true;
}

bool Tgradfrmsetup::saveFile(const QString& path) {
    std::string name = nativeFileName(path), error;
    if (!SavePaletteFile(name, palette_, &error)) {
        QMessageBox::warning(this, windowTitle(), QString::fromStdString(error));
        return false;
    }
    return true;
}

// Runs at every showing, so a tick selection does not carry over from the last one.
void Tgradfrmsetup::showEvent(QShowEvent* event) {
    const bool steppable = palette_.AllowSteps == 1;
    continuous_->setVisible(steppable);
    updateStepControls();
    palette_.CheckPositions();
    ticks_.reset();
    QDialog::showEvent(event);
}

// QDialog passes both accept and reject through here, so the step settings are stored however the
// dialog is closed.
void Tgradfrmsetup::done(int result) {
    palette_.Stepped = !continuous_->isChecked();
    palette_.Steps = steps_->value();
    QDialog::done(result);
}

void Tgradfrmsetup::keyPressEvent(QKeyEvent* event) {
    // Reached when no control of the dialog holds the focus.
    if (event->key() == Qt::Key_Delete) {
        deleteSelectedTick();
        return;
    }
    // Other keys must reach QDialog, which closes on Escape.
    QDialog::keyPressEvent(event);
}

void Tgradfrmsetup::deleteSelectedTick() {
    if (ticks_.deleteSelected(palette_)) DrawPalette();
}

// Reads the check box, not the palette, so the box has to be set first, as LoadPalette does.
void Tgradfrmsetup::updateStepControls() {
    const bool show = palette_.AllowSteps == 1 && !continuous_->isChecked();
    steps_->setVisible(show);
    stepsLabel_->setVisible(show);
}

void Tgradfrmsetup::selectGridColorOfTick() {
    const int k = ticks_.SelectedTick;
    if (k < 0 || k >= static_cast<int>(palette_.Colors.size())) return;
    const int index = FindGridColor(palette_.Colors[k]);
    // Splits the index back into row and column: 37 is row 2, column 5. A colour missing from the
    // table leaves the current cell where it was.
    if (index >= 0) grid_->setCurrentCell(index / 16, index % 16);
}

} // namespace qv
