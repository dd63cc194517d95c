#pragma once

// The pattern and colour of a layer: the patterns offered as swatches in the chosen colour, and a
// colour button.

#include <QDialog>

#include <optional>
#include <utility>

class QListWidget;

namespace qv {

class ColorButton;

class BrushEditor : public QDialog {
    Q_OBJECT
public:
    explicit BrushEditor(QWidget* parent = nullptr);

    void setBrush(int pattern, int colour);
    int pattern() const;
    int colour() const;

    /// Asks for a pattern and a colour starting from the given ones; nullopt when cancelled.
    static std::optional<std::pair<int, int>> ask(QWidget* parent, int pattern, int colour);

    QListWidget* Patterns = nullptr;
    ColorButton* Colour = nullptr;

private:
    void fillSwatches();
};

} // namespace qv
