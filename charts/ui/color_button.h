#pragma once

// A button that shows a colour and offers colours in its menu: 20 fixed colours in four rows of
// five, an "other" choice (the colour dialog, or one fixed colour under a caption of its own), and
// the 16 custom colours of the colour dialog, white until the user defines them.

#include "charts/color.h"

#include <QToolButton>

#include <array>
#include <functional>
#include <optional>

class QMenu;

namespace qv {

class ColorButton : public QToolButton {
    Q_OBJECT
public:
    static constexpr int FixedCount = 20;
    static constexpr int CustomCount = 16;
    /// The fixed colours in menu order (TColor values).
    static const std::array<TColor, FixedCount>& FixedColors();

    explicit ColorButton(QWidget* parent = nullptr);

    TColor color() const { return color_; }
    void setColor(TColor color);
    /// The "other" choice gives `color` under `caption` instead of asking for one.
    void setOtherColor(const QString& caption, TColor color);
    /// The colour the "other" choice gives, when it is fixed.
    QAction* otherAction() const { return otherAction_; }

    /// What the menu entries do.
    void chooseFixed(int index);
    void chooseCustom(int index);
    void chooseOther();
    /// The custom colours as the colour dialog holds them now.
    static std::array<TColor, CustomCount> CustomColors();

    /// Asks for the "other" colour, starting from the current one; nullopt when cancelled.
    /// Unset: the colour dialog.
    std::function<std::optional<TColor>(TColor)> AskColor;

signals:
    void colorChanged(TColor color);

private:
    void buildMenu();
    void refreshCustom();
    void paintSwatch();

    TColor color_ = 0;
    std::optional<TColor> other_;
    QMenu* menu_ = nullptr;
    QAction* otherAction_ = nullptr;
    std::array<QToolButton*, CustomCount> custom_{};
};

} // namespace qv
