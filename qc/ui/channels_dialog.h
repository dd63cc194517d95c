// "Channels": the channel list of a multi-channel survey, opened from "Channels" in the "Time lapse" menu.
#pragma once

// "Channels": the channel list of a multi-channel survey as a table (number, value, name, used)
// with clipboard keys and the popup command "Delete unchecked". The main window fills it, shows it
// modally and reads it back; the window itself knows nothing of the survey.

#include "core/arrays.h"
#include "qc/channel_table.h"

#include <QDialog>
#include <QTableWidget>

#include <functional>
#include <vector>

class QAction;
class QMenu;

namespace qv {

/// The channel grid: Ctrl+C copies the selection and Ctrl+V pastes the clipboard as tab-separated
/// text, neither ever changing the number of rows; a paste fills only cells that exist and can
/// be edited.
class ChannelGrid : public QTableWidget {
    Q_OBJECT
public:
    using QTableWidget::QTableWidget;
    void copySelection();
    void pasteClipboard();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

class Tchfrm : public QDialog {
    Q_OBJECT
public:
    explicit Tchfrm(QWidget* parent = nullptr);

    /// Fills the grid; the heading of the value column and its rule come from `kind`. With no rows
    /// the heading stays as it was.
    void setRows(ChannelValueKind kind, const std::vector<ChannelRow>& rows);
    /// The rows as the user left them.
    std::vector<ChannelRow> rows() const;
    ChannelValueKind valueKind() const { return kind_; }

    /// Asked when the user presses OK; false keeps the window open (it has said why).
    std::function<bool()> onAccept;
    /// "Delete unchecked": one entry per row, true where the row is checked.
    std::function<void(const arofboolM& keep)> onDeleteUnchecked;

    ChannelGrid* AdvStringGrid1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* Deleteunchecked1 = nullptr;

public slots:
    void accept() override;

private:
    void Deleteunchecked1Click();

    ChannelValueKind kind_ = ChannelValueKind::Time;
};

} // namespace qv
