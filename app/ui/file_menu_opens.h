#pragma once

#include "app/recent_files.h"

#include <QAction>
#include <QList>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

namespace qv {

/// The recent-files menu: keeps the list of recently opened files in the settings file (section
/// "FileOpen" for the first live instance, "FileOpen2", "FileOpen3" ... for further ones) and shows
/// the listed files that exist as items of a menu, captioned with their full paths.
class TFileMenuOpens : public QObject {
    Q_OBJECT
public:
    /// Runs when a file item is chosen, with the item's file.
    using Action = std::function<void(const QString& file)>;

    explicit TFileMenuOpens(QObject* owner, const QString& settingsPath);
    ~TFileMenuOpens() override;

    /// Section suffix: empty for the first instance, else its number.
    const QString& suffix() const { return suffix_; }
    const RecentFiles& files() const { return files_; }

    /// Each setter stores the value and rebuilds the menu.
    void setOnAction(Action action);
    void setMenus(QMenu* menu);
    void setMenuIndex(int index);
    /// Growing writes the new keys empty, shrinking deletes the keys beyond the new count.
    void setNumbers(int numbers);

    int Numbers() const { return files_.Numbers(); }
    QMenu* Menus() const { return menus_; }
    int MenuIndex() const { return menuIndex_; }
    const QString& RegPath() const { return regPath_; }

    /// Puts an existing file at the top of the list (a listed file keeps its place) and rebuilds.
    void AddFile(const QString& name);
    /// Removes the file items of the last rebuild and inserts one per listed existing file at
    /// MenuIndex onwards.
    void RebuildMenu();

private:
    int instance_;
    QString suffix_;
    RecentFiles files_;
    QPointer<QMenu> menus_;
    int menuIndex_ = 0;
    Action onAction_;
    QString regPath_;
    QList<QPointer<QAction>> items_;
};

} // namespace qv
