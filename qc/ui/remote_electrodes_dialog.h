// "Remote electrodes": their positions, opened from "Edit remote electrodes" in the "Extra" menu.
#pragma once

// "Remote electrodes": the positions of the remote electrodes as a small table (number, X, Y)
// that "Edit remote electrodes" fills, shows modally and reads back.

#include <QDialog>

#include <array>
#include <functional>
#include <string>
#include <vector>

class QTableWidget;

namespace qv {

class Trmtfrm : public QDialog {
    Q_OBJECT
public:
    explicit Trmtfrm(QWidget* parent = nullptr);

    /// One row per position: its running number from 1 and the X and Y texts.
    void setRows(const std::vector<std::array<std::string, 2>>& positions);
    /// The X and Y texts as the user left them.
    std::vector<std::array<std::string, 2>> rows() const;

    /// Asked when the user presses OK; false keeps the window open (it has said why).
    std::function<bool()> onAccept;

    QTableWidget* AdvStringGrid1 = nullptr;

public slots:
    void accept() override;
};

} // namespace qv
