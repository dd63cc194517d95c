/*
 * Recolours the curves of a set and lets the user edit their scheme in two dialogs. In TsetMG,
 * LoadFromSet fills the controls; after that a change goes through changed and StoreToSet into the
 * set, and on to ApplySeriesColors, which recolours the curves. OptionsClick opens SeriesOptions
 * on the first curve and turns the outcome into a style text for the whole set. The set and curves
 * are borrowed, and until LoadFromSet has run the edits have nowhere to go.
 */
#include "charts/ui/graphics_setup_dialog.h"

#include "charts/multigraph.h"
#include "charts/ui/chart_hooks.h"
#include "charts/ui/chart_point_series.h"
#include "charts/ui/color_button.h"
#include "charts/ui/qt_color.h"
#include "core/style_text.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>

namespace qv {

void ApplySeriesColors(multigraph& set, const std::vector<ChartPointSeries*>& curves) {
    // SeriesColorsAt is asked for indices 0 to Count - 1, so the count is set and the colours are
    // recomputed before the loop.
    set.Count = static_cast<int>(curves.size());
    set.UpdateColors();
    QCustomPlot* plot = nullptr;
    for (std::size_t i = 0; i < curves.size(); ++i) {
        ChartPointSeries& curve = *curves[i];
        // The style text goes first because it carries colours of its own; the set's line, fill
        // and border colours must then overwrite them. An empty text leaves shape, size and line
        // width alone.
        if (!set.StyleText.empty()) ApplyCurveStyleText(curve, set.StyleText);
        const multigraph::SeriesColors c = set.SeriesColorsAt(static_cast<int>(i));
        QPen pen = curve.pen();
        pen.setColor(toQColor(c.line));
        curve.setPen(pen);
        curve.setBrush(QBrush(toQColor(c.fill)));
        curve.pointerBorder = toQColor(c.border);
        plot = curve.parentPlot();
    }
    // One queued request serves the whole set, made to the chart of the last curve; without curves
    // the pointer stays null and nothing is repainted.
    if (plot) ChartRepaint::requestReplot(plot);
}

namespace {

using Pointer = ChartPointSeries::Pointer;

// Pointer styles by their numbers in a style text; 9 draws nothing.
constexpr Pointer PointerByCode[] = {Pointer::Square, Pointer::Circle, Pointer::Triangle, Pointer::DownTriangle,
                                     Pointer::Cross,  Pointer::DiagonalCross};
constexpr int NoPointerCode = 9;
// Marks an unfilled pointer. Writing gives 0 for a filled one, while reading takes every style
// other than this as filled.
constexpr int ClearBrushStyle = 1;

// Writing and reading a style text both start from this style, so they agree on the series kind
// and on the values neither of them sets.
SeriesStyle lineSeriesStyle() {
    SeriesStyle s;
    s.kind = SeriesKind::line;
    s.typeName = "Line";
    s.className = "TLineSeries";
    return s;
}

// A curve without a brush falls back to its line colour, so a real colour can be written or shown
// in a button.
QColor fillOf(const ChartPointSeries& curve) {
    return curve.brush().style() == Qt::NoBrush ? curve.pen().color() : curve.brush().color();
}

// An invalid QColor means that no border colour was chosen; the line colour then stands in.
QColor borderOf(const ChartPointSeries& curve) {
    return curve.pointerBorder.isValid() ? curve.pointerBorder : curve.pen().color();
}

// Shapes in the order of the options list.
constexpr std::pair<Pointer, const char*> ShapeNames[] = {
    {Pointer::Circle, "Circle"}, {Pointer::Square, "Rectangle"},    {Pointer::Triangle, "Triangle"},
    {Pointer::DownTriangle, "Down triangle"}, {Pointer::Cross, "Cross"}, {Pointer::DiagonalCross, "Diagonal cross"},
    {Pointer::None, "Nothing"}};

} // namespace

std::string CurveStyleText(const ChartPointSeries& curve) {
    SeriesStyle s = lineSeriesStyle();
    s.color = fromQColor(curve.pen().color());
    s.linePen.color = s.color;
    // A QPen may have width 0, Qt's cosmetic line; it is written as 1, the least width the reader
    // and the options dialog accept.
    s.linePen.width = std::max(1, curve.pen().width());
    PointerStyle& p = s.pointer;
    p.visible = curve.pointer != Pointer::None;
    p.style = NoPointerCode;
    // The code is the shape's index in the table: Triangle gives 2, DiagonalCross 5. A shape that
    // is not in the table, None among them, keeps code 9.
    for (int code = 0; code < static_cast<int>(std::size(PointerByCode)); ++code)
        if (PointerByCode[code] == curve.pointer) p.style = code;
    // A curve has a single pointer size, so both extents get it; ApplyCurveStyleText reads back
    // only hSize.
    p.hSize = p.vSize = curve.pointerSize;
    p.brush.color = fromQColor(fillOf(curve));
    p.brush.style = curve.filled ? 0 : ClearBrushStyle;
    p.pen.color = fromQColor(borderOf(curve));
    s.marks.visible = curve.marksVisible ? 1 : 0;
    return SeriesStyleText(s);
}

bool ApplyCurveStyleText(ChartPointSeries& curve, std::string_view text) {
    SeriesStyle s = lineSeriesStyle();
    // The text is read into a local style and the curve is touched only after success, which is
    // what keeps a curve whole when the text does not read.
    if (!ApplySeriesStyleText(s, text)) return false;
    const PointerStyle& p = s.pointer;
    QPen pen = curve.pen();
    pen.setColor(toQColor(s.color));
    pen.setWidth(std::max(1, s.linePen.width));
    curve.setPen(pen);
    const bool known = p.style >= 0 && p.style < static_cast<int>(std::size(PointerByCode));
    // A hidden pointer or code 9 gives None, codes 0 to 5 index the table, and any other code,
    // such as 7 or -1, becomes a circle. The range test must come before the lookup.
    curve.pointer = !p.visible || p.style == NoPointerCode ? Pointer::None : known ? PointerByCode[p.style] : Pointer::Circle;
    // The limits are those of the size box in SeriesOptions: 0 becomes 1 and 80 becomes 50.
    curve.pointerSize = std::clamp(p.hSize, 1, 50);
    curve.setBrush(QBrush(toQColor(p.brush.color)));
    curve.filled = p.brush.style != ClearBrushStyle;
    curve.pointerBorder = toQColor(p.pen.color);
    curve.marksVisible = s.marks.visible != 0;
    return true;
}

// The dialog keeps a reference to the curve, which must outlive it. The controls start from the
// curve's present look, and the curve changes only when apply runs.
SeriesOptions::SeriesOptions(ChartPointSeries& curve, QWidget* parent) : QDialog(parent), curve_(curve) {
    setObjectName(QStringLiteral("SeriesOptions"));
    setWindowTitle(QStringLiteral("Series options"));
    auto* grid = new QGridLayout(this);
    LineButton = new ColorButton;
    LineButton->setColor(fromQColor(curve.pen().color()));
    LineWidth = new QSpinBox;
    LineWidth->setRange(1, 10);
    LineWidth->setValue(std::max(1, curve.pen().width()));
    PointerShape = new QComboBox;
    // Items are added in table order, so an item's index is also its index in ShapeNames; apply
    // depends on this to turn the choice back into a shape.
    for (const auto& [shape, name] : ShapeNames) {
        PointerShape->addItem(QLatin1String(name));
        if (shape == curve.pointer) PointerShape->setCurrentIndex(PointerShape->count() - 1);
    }
    PointerSize = new QSpinBox;
    PointerSize->setRange(1, 50);
    PointerSize->setValue(curve.pointerSize);
    FillButton = new ColorButton;
    FillButton->setColor(fromQColor(fillOf(curve)));
    BorderButton = new ColorButton;
    BorderButton->setColor(fromQColor(borderOf(curve)));
    Marks = new QCheckBox(QStringLiteral("Marks"));
    Marks->setChecked(curve.marksVisible);
    const std::pair<const char*, QWidget*> rows[] = {{"Line color", LineButton},   {"Line width", LineWidth},
                                                     {"Pointer", PointerShape},    {"Pointer size", PointerSize},
                                                     {"Pointer fill", FillButton}, {"Pointer border", BorderButton}};
    int row = 0;
    for (const auto& [caption, control] : rows) {
        grid->addWidget(new QLabel(QLatin1String(caption)), row, 0);
        grid->addWidget(control, row++, 1);
    }
    grid->addWidget(Marks, row++, 1);
    OkButton = new QPushButton(QStringLiteral("OK"));
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    grid->addWidget(OkButton, row, 0);
    grid->addWidget(cancel, row, 1);
    connect(OkButton, &QPushButton::clicked, this, [this] {
        // The curve is written before the dialog ends, since OptionsClick reads the new look from
        // the curve as soon as exec returns.
        apply();
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void SeriesOptions::apply() {
    QPen pen = curve_.pen();
    pen.setColor(toQColor(LineButton->color()));
    pen.setWidth(LineWidth->value());
    curve_.setPen(pen);
    // A combo box without a selection reports -1; raising it to 0 keeps the lookup inside the
    // table and yields Circle.
    curve_.pointer = ShapeNames[static_cast<std::size_t>(std::max(0, PointerShape->currentIndex()))].first;
    curve_.pointerSize = PointerSize->value();
    // The dialog offers a fill colour but no unfilled choice, so a curve whose pointer was clear
    // becomes filled on OK.
    curve_.filled = true;
    curve_.setBrush(QBrush(toQColor(FillButton->color())));
    curve_.pointerBorder = toQColor(BorderButton->color());
    curve_.marksVisible = Marks->isChecked();
    ChartRepaint::requestReplot(curve_.parentPlot());
}

TsetMG::TsetMG(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TsetMG"));
    setWindowTitle(QStringLiteral("Graphics setup"));
    auto* layout = new QVBoxLayout(this);
    ModeList = new QComboBox;
    ModeList->setObjectName(QStringLiteral("ModeList"));
    // The index of an item is the value stored in the set's Mode: 0 interpolates, 1 is constant, 2
    // is random. Reordering the items would change what stored sets mean.
    ModeList->addItems({QStringLiteral("Interpolate"), QStringLiteral("Constant"), QStringLiteral("Random")});
    ModeList->setToolTip(QStringLiteral("Sets way how colors assigned to graphics"));
    layout->addWidget(ModeList);

    Palette = new QGroupBox(QStringLiteral(" Palette"));
    Palette->setToolTip(QStringLiteral("Colors for  interpolate palette"));
    auto* pg = new QGridLayout(Palette);
    const char* captions[4] = {"  Min color", "  1/3 color", "  2/3 color", "  Max color"};
    for (int i = 0; i < 4; ++i) {
        PaletteLabels[static_cast<std::size_t>(i)] = new QLabel(QLatin1String(captions[i]));
        PaletteButtons[static_cast<std::size_t>(i)] = new ColorButton;
        pg->addWidget(PaletteLabels[static_cast<std::size_t>(i)], i, 0);
        pg->addWidget(PaletteButtons[static_cast<std::size_t>(i)], i, 1);
    }
    ConstantButton = new ColorButton;
    // Placed in the row of the first palette colour, whose label it shares in constant mode;
    // updateEnabling shows either this button or the four palette buttons.
    pg->addWidget(ConstantButton, 0, 2);
    layout->addWidget(Palette);

    auto* common = new QGridLayout;
    LineApply = new QCheckBox(QStringLiteral("Apply"));
    LineButton = new ColorButton;
    LineButton->setToolTip(QStringLiteral("Lines color"));
    PointerApply = new QCheckBox(QStringLiteral("Apply"));
    PointerButton = new ColorButton;
    PointerButton->setToolTip(QStringLiteral("Pointers filling color"));
    common->addWidget(new QLabel(QStringLiteral("Line")), 0, 0);
    common->addWidget(LineApply, 0, 1);
    common->addWidget(LineButton, 0, 2);
    common->addWidget(new QLabel(QStringLiteral("Pointer")), 1, 0);
    common->addWidget(PointerApply, 1, 1);
    common->addWidget(PointerButton, 1, 2);
    Stepped = new QCheckBox(QStringLiteral("Stepped"));
    Stepped->setToolTip(QStringLiteral("Interpolated or stepped mode"));
    Steps = new QSpinBox;
    Steps->setRange(2, 20);
    Steps->setValue(4);
    Steps->setToolTip(QStringLiteral("Number of steps in color palette"));
    BorderApply = new QCheckBox(QStringLiteral("Apply"));
    BorderButton = new ColorButton;
    BorderButton->setToolTip(QStringLiteral("Color of pointer border"));
    // Although hidden, these two are still loaded and stored, so the set's border choice passes
    // through an edit.
    BorderApply->hide();
    BorderButton->hide();
    common->addWidget(BorderApply, 2, 1);
    common->addWidget(BorderButton, 2, 2);
    common->addWidget(Stepped, 3, 1);
    common->addWidget(Steps, 3, 2);
    layout->addLayout(common);

    auto* buttons = new QHBoxLayout;
    OptionsButton = new QPushButton(QStringLiteral("Options"));
    OptionsButton->setToolTip(QStringLiteral("Addition graphic settings"));
    DefaultButton = new QPushButton(QStringLiteral("Default"));
    CloseButton = new QPushButton(QStringLiteral("Close"));
    buttons->addWidget(OptionsButton);
    buttons->addWidget(DefaultButton);
    buttons->addWidget(CloseButton);
    layout->addLayout(buttons);

    // Connected last, after the controls have got their starting values, so building the window
    // does not run changed.
    connect(ModeList, &QComboBox::currentIndexChanged, this, &TsetMG::changed);
    for (ColorButton* b : {PaletteButtons[0], PaletteButtons[1], PaletteButtons[2], PaletteButtons[3], ConstantButton,
                           LineButton, PointerButton, BorderButton})
        connect(b, &ColorButton::colorChanged, this, &TsetMG::changed);
    for (QCheckBox* c : {LineApply, PointerApply, BorderApply, Stepped}) connect(c, &QCheckBox::toggled, this, &TsetMG::changed);
    connect(Steps, &QSpinBox::valueChanged, this, &TsetMG::changed);
    connect(OptionsButton, &QPushButton::clicked, this, &TsetMG::OptionsClick);
    connect(DefaultButton, &QPushButton::clicked, this, &TsetMG::DefaultClick);
    connect(CloseButton, &QPushButton::clicked, this, [this] {
        StoreToSet();
        accept();
    });
}

void TsetMG::LoadFromSet(multigraph& set, std::vector<ChartPointSeries*> curves) {
    set_ = &set;
    // The list arrives by value, so DefaultClick can pass curves_ itself: the move takes from a
    // copy, not from the member being assigned.
    curves_ = std::move(curves);
    // Setting a control emits its change signal. Without the flag the first one would run
    // StoreToSet while the other controls still held old values, and these would overwrite the set
    // being loaded.
    loading_ = true;
    // A mode outside the list is brought to its nearest end, so 5 selects Random.
    ModeList->setCurrentIndex(std::clamp(set.Mode, 0, 2));
    for (std::size_t i = 0; i < 4; ++i) PaletteButtons[i]->setColor(set.PaletteColors[i]);
    ConstantButton->setColor(set.ConstantColor);
    LineApply->setChecked(set.OneLineColor != 0);
    LineButton->setColor(set.LineColor);
    PointerApply->setChecked(set.OneFillColor != 0);
    PointerButton->setColor(set.FillColor);
    BorderApply->setChecked(set.OneBorderColor != 0);
    BorderButton->setColor(set.BorderColor);
    // The check box is the inverse of the set's field: Continuous 0 means stepped. StoreToSet
    // turns it back the same way.
    Stepped->setChecked(set.Continuous == 0);
    Steps->setValue(set.Steps);
    loading_ = false;
    // The signals were ignored during loading, so the enabling is brought up to date here.
    updateEnabling();
}

// Derives visibility and enabling from the controls alone, not from the set, so it can run before
// StoreToSet. Interpolation uses the four palette colours, constant mode shows one button, and
// random mode greys the whole palette group.
void TsetMG::updateEnabling() {
    const int mode = ModeList->currentIndex();
    Palette->setEnabled(mode != 2);
    for (std::size_t i = 0; i < 4; ++i) {
        PaletteButtons[i]->setVisible(mode != 1);
        PaletteButtons[i]->setEnabled(mode == 0);
        // In constant mode the first label stays, renamed below, as the caption of ConstantButton.
        PaletteLabels[i]->setVisible(mode != 1 || i == 0);
    }
    PaletteLabels[0]->setText(mode == 1 ? QStringLiteral("  Color") : QStringLiteral("  Min color"));
    ConstantButton->setVisible(mode == 1);
    Stepped->setEnabled(mode == 0);
    // The step count matters only for a stepped interpolated palette, so both conditions must
    // hold.
    Steps->setEnabled(mode == 0 && Stepped->isChecked());
    LineButton->setEnabled(LineApply->isChecked());
    PointerButton->setEnabled(PointerApply->isChecked());
    BorderButton->setEnabled(BorderApply->isChecked());
}

void TsetMG::StoreToSet() {
    if (!set_) return;
    multigraph& s = *set_;
    s.Mode = ModeList->currentIndex();
    for (std::size_t i = 0; i < 4; ++i) s.PaletteColors[i] = PaletteButtons[i]->color();
    s.ConstantColor = ConstantButton->color();
    s.OneLineColor = LineApply->isChecked() ? 1 : 0;
    s.LineColor = LineButton->color();
    s.OneFillColor = PointerApply->isChecked() ? 1 : 0;
    s.FillColor = PointerButton->color();
    s.OneBorderColor = BorderApply->isChecked() ? 1 : 0;
    s.BorderColor = BorderButton->color();
    s.Continuous = Stepped->isChecked() ? 0 : 1;
    s.Steps = Steps->value();
    // The set must be complete by now, since the colours are recomputed from its fields.
    ApplySeriesColors(s, curves_);
}

void TsetMG::changed() {
    if (loading_) return;
    updateEnabling();
    StoreToSet();
}

void TsetMG::DefaultClick() {
    if (!set_) return;
    set_->SetSettingsText(set_->DefaultSettingsText);
    // When no default look was recorded this empties the style text, and ApplySeriesColors then
    // changes the curves' colours only.
    set_->StyleText = set_->DefaultStyleText;
    ApplySeriesColors(*set_, curves_);
    // The controls are refilled last; otherwise the next edit would store their old values over
    // the restored defaults.
    LoadFromSet(*set_, curves_);
}

void TsetMG::OptionsClick() {
    if (!set_ || curves_.empty()) return;
    ChartPointSeries& first = *curves_.front();
    // A set that kept its owner's look has no default text: the look before the first edit is it.
    if (set_->DefaultStyleText.empty()) set_->DefaultStyleText = CurveStyleText(first);
    SeriesOptions options(first, this);
    options.exec();
    // The dialog writes to the curve, not to the set, so the set takes its colours and style text
    // from the curve.
    set_->LineColor = fromQColor(first.pen().color());
    set_->FillColor = fromQColor(fillOf(first));
    set_->BorderColor = fromQColor(borderOf(first));
    set_->StyleText = CurveStyleText(first);
    // Keeps signals from these buttons from reaching StoreToSet while only some of them hold the
    // new colours.
    loading_ = true;
    LineButton->setColor(set_->LineColor);
    PointerButton->setColor(set_->FillColor);
    BorderButton->setColor(set_->BorderColor);
    loading_ = false;
    // Hands the first curve's shape, size, width and marks to the other curves through the style
    // text, then colours each by the set's scheme.
    ApplySeriesColors(*set_, curves_);
}

} // namespace qv
