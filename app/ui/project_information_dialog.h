// "Project information": the project's texts, opened from "Project information" in the "Options" menu.
#pragma once

#include <QDialog>
#include <QStringList>

#include <array>
#include <functional>

class QAction;
class QLineEdit;
class QMenu;

namespace qv {

/// "Project information": the first ten project texts (company, client, territory, title, dates,
/// coordinates, instruments, operators and two free lines). A right click on a free line offers
/// generated texts for it.
class Tprjinf : public QDialog {
    Q_OBJECT
public:
    static constexpr int TextCount = 10;

    explicit Tprjinf(QWidget* parent = nullptr);

    /// Fills the ten edits (missing entries empty) / reads them back.
    void setTexts(const QStringList& texts);
    QStringList texts() const;

    /// The generated texts of "Survey info" and "Geography info"; an item without its source is
    /// not offered, an empty text leaves the line as it was.
    std::function<QString()> surveyInfo;
    std::function<QString()> geographyInfo;

    std::array<QLineEdit*, TextCount> edits{}; // children, Edit1 .. Edit10
    QMenu* PopupMenu1 = nullptr;               // child
    QAction* Geographyinfo1 = nullptr;
    QAction* Surveyinfo1 = nullptr;

private:
    /// `Edit9MouseDown`, `Edit10MouseDown`: the popup for the free line `edit`.
    void showPopup(QLineEdit* edit, const QPoint& at);
    /// The popup's free line gets the text of `source`, unless it is empty.
    void fillPopupTarget(const std::function<QString()>& source);

    QLineEdit* popupTarget_ = nullptr; // the free line the popup writes into
};

} // namespace qv
