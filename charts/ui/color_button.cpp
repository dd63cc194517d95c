/*
 * Shows the current colour as a swatch and lets the user replace it from a popup menu built once
 * in the constructor. Menu picks go through chooseFixed, chooseCustom or chooseOther, which store
 * the colour with setColor and then emit colorChanged. The custom swatches are repainted whenever
 * the menu is about to show, since the colour dialog may have changed them.
 */
#include "charts/ui/color_button.h"

#include "charts/ui/qt_color.h"

#include <QColorDialog>
#include <QGridLayout>
#include <QMenu>
#include <QPainter>
#include <QWidgetAction>

namespace qv {

namespace {

constexpr int SwatchSize = 16;

QIcon swatchIcon(TColor color, int w, int h) {
    QPixmap pixmap(w, h);
    pixmap.fill(toQColor(color));
    QPainter painter(&pixmap);
    painter.setPen(Qt::gray);
    // drawRect with a one-pixel pen covers one pixel more than its width and height, so 16 needs
    // 15 to keep the right and bottom border inside the pixmap.
    painter.drawRect(0, 0, w - 1, h - 1);
    return QIcon(pixmap);
}

QString colorHint(TColor c) {
    return QStringLiteral("RGB(%1, %2, %3)").arg(colorRed(c)).arg(colorGreen(c)).arg(colorBlue(c));
}

} // namespace

const std::array<TColor, ColorButton::FixedCount>& ColorButton::FixedColors() {
    static const std::array<TColor, FixedCount> colors = {
        0xFFFFFF, 0x0000FF, 0x00FF00, 0xFF0000, 0xBFD8BF, 0x000000, 0x00007F, 0x007F00, 0x7F0000, 0xEFC09F,
        0xBFBFBF, 0x00FFFF, 0xFFFF00, 0xFF00FF, 0xEFF7FF, 0x7F7F7F, 0x007F7F, 0x7F7F00, 0x7F007F, 0x9F9F9F};
    return colors;
}

ColorButton::ColorButton(QWidget* parent) : QToolButton(parent) {
    setPopupMode(QToolButton::InstantPopup);
    // Must precede paintSwatch, which sizes its pixmap from iconSize().
    setIconSize(QSize(40, 12));
    buildMenu();
    paintSwatch();
}

void ColorButton::buildMenu() {
    menu_ = new QMenu(this);
    // A grid of swatches as one menu entry; every swatch closes the menu with its colour.
    auto grid = [this](int rows, int columns, auto colorOf, auto choose) {
        auto* holder = new QWidget(menu_);
        auto* layout = new QGridLayout(holder);
        layout->setSpacing(2);
        layout->setContentsMargins(4, 4, 4, 4);
        std::vector<QToolButton*> swatches;
        for (int k = 0; k < rows * columns; ++k) {
            auto* swatch = new QToolButton(holder);
            swatch->setAutoRaise(true);
            swatch->setIconSize(QSize(SwatchSize, SwatchSize));
            swatch->setIcon(swatchIcon(colorOf(k), SwatchSize, SwatchSize));
            swatch->setToolTip(colorHint(colorOf(k)));
            // The captures are copies because the connection outlives this call of grid. A button
            // inside a QWidgetAction does not close the menu by itself, so it is closed here,
            // before listeners hear of the new colour.
            connect(swatch, &QToolButton::clicked, this, [this, k, choose] {
                menu_->close();
                choose(k);
            });
            // Fills row by row: with 5 columns, swatch 7 lands in row 1, column 2.
            layout->addWidget(swatch, k / columns, k % columns);
            swatches.push_back(swatch);
        }
        auto* action = new QWidgetAction(menu_);
        action->setDefaultWidget(holder);
        menu_->addAction(action);
        return swatches;
    };
    grid(4, 5, [](int k) { return FixedColors()[static_cast<std::size_t>(k)]; },
         [this](int k) { chooseFixed(k); });
    otherAction_ = menu_->addAction(tr("&Other"));
    connect(otherAction_, &QAction::triggered, this, &ColorButton::chooseOther);
    const std::array<TColor, CustomCount> custom = CustomColors();
    const auto swatches =
        grid(2, 8, [&custom](int k) { return custom[static_cast<std::size_t>(k)]; }, [this](int k) { chooseCustom(k); });
    // The 2 by 8 grid yields exactly CustomCount buttons; a different grid size must change
    // together with custom_, or this copy would overrun it or leave null entries for
    // refreshCustom.
    std::copy(swatches.begin(), swatches.end(), custom_.begin());
    connect(menu_, &QMenu::aboutToShow, this, &ColorButton::refreshCustom);
    setMenu(menu_);
}

void ColorButton::refreshCustom() {
    const std::array<TColor, CustomCount> custom = CustomColors();
    for (int k = 0; k < CustomCount; ++k) {
        custom_[k]->setIcon(swatchIcon(custom[k], SwatchSize, SwatchSize));
        custom_[k]->setToolTip(colorHint(custom[k]));
    }
}

void ColorButton::paintSwatch() {
    setIcon(swatchIcon(color_, iconSize().width(), iconSize().height()));
    setToolTip(colorHint(color_));
}

// Does not emit colorChanged, so setting the colour from code cannot set off a listener's response
// to a user choice.
void ColorButton::setColor(TColor color) {
    color_ = color;
    paintSwatch();
}

// Once set, the fixed colour stays in force, as no method clears other_; a later call can only
// replace it.
void ColorButton::setOtherColor(const QString& caption, TColor color) {
    other_ = color;
    otherAction_->setText(caption);
}

std::array<TColor, ColorButton::CustomCount> ColorButton::CustomColors() {
    std::array<TColor, CustomCount> out{};
    for (int k = 0; k < CustomCount; ++k)
        out[k] = fromQColor(QColorDialog::customColor(k));
    return out;
}

void ColorButton::chooseFixed(int index) {
    if (index < 0 || index >= FixedCount) return;
    setColor(FixedColors()[static_cast<std::size_t>(index)]);
    emit colorChanged(color_);
}

void ColorButton::chooseCustom(int index) {
    // An index outside 0 to 15 is ignored without a signal.
    if (index < 0 || index >= CustomCount) return;
    setColor(CustomColors()[static_cast<std::size_t>(index)]);
    emit colorChanged(color_);
}

void ColorButton::chooseOther() {
    // Sources are tried in order: the fixed colour, then AskColor, then the colour dialog. A
    // cancelled dialog returns an invalid colour, which leaves chosen empty, so the old colour
    // stays and nothing is emitted.
    std::optional<TColor> chosen = other_;
    if (!chosen) {
        if (AskColor) {
            chosen = AskColor(color_);
        } else {
            const QColor c = QColorDialog::getColor(toQColor(color_), this);
            if (c.isValid()) chosen = fromQColor(c);
        }
    }
    if (!chosen) return;
    setColor(*chosen);
    emit colorChanged(color_);
}

} // namespace qv
