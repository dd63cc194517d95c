#include "app/ui/menu_layout_pass.h"

#include "app/main_menu_layout.h"
#include "app/ui/menu_tracker.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

#include <string>
#include <vector>

namespace qv {

namespace {

constexpr const char* StandInProperty = "qvStandIn";

// A disabled group holds the stand-ins: an action of a disabled group stays disabled even when
// code that switches whole toolbars or menus enables it.
QActionGroup* standInGroup(QObject* owner) {
    if (auto* group = owner->findChild<QActionGroup*>("qvStandIns", Qt::FindDirectChildrenOnly)) return group;
    auto* group = new QActionGroup(owner);
    group->setObjectName("qvStandIns");
    group->setExclusionPolicy(QActionGroup::ExclusionPolicy::None);
    group->setEnabled(false);
    return group;
}

void markStandIn(QAction* item, QActionGroup* group) {
    item->setProperty(StandInProperty, true);
    group->addAction(item);
    item->setEnabled(false);
}

std::string entryName(const QAction* item) {
    if (const QMenu* sub = item->menu()) return sub->objectName().toStdString();
    return item->objectName().toStdString();
}

/// Brings `host`'s actions into `order` moving only the ones not kept in place (each moved one
/// goes in front of its successor, from the end, so the kept ones never move).
void applyOrder(QWidget& host, const std::vector<QAction*>& order, const std::vector<bool>& kept) {
    for (std::size_t i = order.size(); i-- > 0;) {
        if (kept[i]) continue;
        host.insertAction(i + 1 < order.size() ? order[i + 1] : nullptr, order[i]);
    }
}

/// The actions of `host` without its separators, which are removed (the designed ones come back).
QList<QAction*> withoutSeparators(QWidget& host) {
    QList<QAction*> kept;
    for (QAction* a : host.actions()) {
        if (!a->isSeparator()) {
            kept << a;
            continue;
        }
        host.removeAction(a);
        if (a->parent() == &host) delete a;
    }
    return kept;
}

struct Placement {
    std::vector<QAction*> order;
    std::vector<bool> kept;
};

/// The order of `present` along `names`; `make` builds the stand-in or separator of entry e.
template <class Make, class Weight>
Placement place(const std::vector<std::string>& names, const QList<QAction*>& present, Make make, Weight weight) {
    std::vector<std::string> presentNames;
    for (QAction* a : present) presentNames.push_back(entryName(a));
    const std::vector<ArrangedSlot> arranged = ArrangeEntries(names, presentNames);
    Placement p;
    std::vector<int> designedAt(static_cast<std::size_t>(present.size()), 0);
    for (std::size_t s = 0; s < arranged.size(); ++s) {
        const ArrangedSlot& slot = arranged[s];
        if (slot.present >= 0) {
            designedAt[static_cast<std::size_t>(slot.present)] = static_cast<int>(s);
            p.order.push_back(present[slot.present]);
        } else {
            p.order.push_back(make(slot.entry, slot.kind == ArrangedSlot::Separator));
        }
    }
    std::vector<int> weights;
    for (QAction* a : present) weights.push_back(weight(a));
    const std::vector<bool> keep = KeptInPlace(designedAt, weights);
    for (QAction* a : p.order) {
        const int at = static_cast<int>(present.indexOf(a));
        p.kept.push_back(at >= 0 && keep[static_cast<std::size_t>(at)]);
    }
    return p;
}

void arrangeMenu(QWidget& host, const MenuLayout& layout, QActionGroup* group) {
    std::vector<std::string> names;
    for (const MenuEntry& e : layout.entries) names.push_back(e.name);
    const QList<QAction*> present = withoutSeparators(host);
    const auto make = [&](int entry, bool separator) -> QAction* {
        const MenuEntry& e = layout.entries[static_cast<std::size_t>(entry)];
        if (separator) {
            auto* a = new QAction(&host);
            a->setSeparator(true);
            return a;
        }
        if (e.kind == MenuEntryKind::Submenu) {
            auto* menu = new QMenu(e.caption, &host);
            menu->setObjectName(e.name);
            markStandIn(menu->menuAction(), group);
            return menu->menuAction();
        }
        auto* a = new QAction(e.caption, &host);
        a->setObjectName(e.name);
        a->setCheckable(e.check);
        markStandIn(a, group);
        return a;
    };
    const Placement p = place(names, present, make, [](QAction*) { return 1; });
    applyOrder(host, p.order, p.kept);

    for (QAction* a : p.order) {
        if (a->isSeparator()) continue;
        const std::string name = entryName(a);
        const MenuEntry* entry = nullptr;
        for (const MenuEntry& e : layout.entries)
            if (name == e.name) entry = &e;
        if (!entry) continue;
        if (a->text().isEmpty()) a->setText(entry->caption);
        if (*entry->hint && MenuHint(a).isEmpty()) SetMenuHint(a, entry->hint);
        if (entry->check && !a->isCheckable()) a->setCheckable(true);
        if (entry->keepOpen && MenuTag(a) == 0) SetMenuTag(a, KeepMenuOpenTag);
        if (QMenu* sub = a->menu())
            if (const MenuLayout* inner = FindMenuLayout(name)) arrangeMenu(*sub, *inner, group);
    }
}

void arrangeToolbar(QToolBar& toolbar, QActionGroup* group) {
    const std::span<const ToolbarEntry> layout = MainToolbarLayout();
    std::vector<std::string> names;
    for (const ToolbarEntry& e : layout) names.push_back(*e.caption ? e.name : "");
    const QList<QAction*> present = withoutSeparators(toolbar);
    const auto make = [&](int entry, bool separator) -> QAction* {
        const ToolbarEntry& e = layout[static_cast<std::size_t>(entry)];
        auto* a = new QAction(&toolbar);
        a->setObjectName(e.name);
        if (separator) {
            a->setSeparator(true);
            return a;
        }
        a->setText(e.caption);
        markStandIn(a, group);
        return a;
    };
    // A button that carries wiring of its own (a context menu) is rebuilt when its action moves:
    // the others move around it.
    const auto weight = [&](QAction* a) {
        const QWidget* button = toolbar.widgetForAction(a);
        return button && button->contextMenuPolicy() != Qt::DefaultContextMenu ? 1000 : 1;
    };
    const Placement p = place(names, present, make, weight);
    applyOrder(toolbar, p.order, p.kept);
    // The buttons have no pictures, so their texts are what the toolbar shows: the short caption,
    // with the longer hint as the tool tip. Long texts would push the calculation buttons out of
    // sight into the toolbar's overflow.
    for (QAction* a : p.order)
        for (const ToolbarEntry& e : layout) {
            if (a->isSeparator() || a->objectName() != e.name) continue;
            if (*e.hint && (a->toolTip().isEmpty() || a->toolTip() == a->iconText())) a->setToolTip(e.hint);
            if (*e.caption) a->setText(e.caption);
        }
}

} // namespace

void ArrangeCommandSurface(QMenuBar& bar, QToolBar& toolbar) {
    QActionGroup* group = standInGroup(&bar);
    if (const MenuLayout* top = FindMenuLayout(bar.objectName().toStdString())) arrangeMenu(bar, *top, group);
    arrangeToolbar(toolbar, standInGroup(&toolbar));
}

bool IsStandIn(const QAction* item) { return item && item->property(StandInProperty).toBool(); }

} // namespace qv
