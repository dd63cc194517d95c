#pragma once

// The designed command surface of the main window as plain data: every menu with its entries in
// order (captions, object names, separators, the hints the design quotes, check items and items that
// keep their menu open), and the main toolbar from left to right. The window's builders create the
// items with their handlers wherever their subsystem lives; the layout pass of the window reads
// this table last, puts every menu in this order and stands in for items nobody built.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

enum class MenuEntryKind { Item, Submenu, Separator };

struct MenuEntry {
    MenuEntryKind kind = MenuEntryKind::Item;
    const char* name = "";    ///< object name; empty for a separator
    const char* caption = ""; ///< the text the user reads
    const char* hint = "";    ///< empty: the item's builder gives it (or it has none)
    bool check = false;       ///< shows a check mark
    bool keepOpen = false;    ///< runs without closing its menu
};

struct MenuLayout {
    const char* name; ///< the menu's object name; "MainMenu1" is the menu bar
    std::vector<MenuEntry> entries;
};

/// The menu bar first, then every menu whose contents are fixed (menus that fill themselves when
/// they open, "Recent" and "Server", appear only as entries of their parent).
std::span<const MenuLayout> MainMenuLayout();
/// The layout of the menu named `name`; null when it has none.
const MenuLayout* FindMenuLayout(std::string_view name);

struct ToolbarEntry {
    const char* name = "";    ///< object name; empty for a separator
    const char* caption = ""; ///< the button's text
    const char* hint = "";    ///< the tool tip; lines separated by '\n'
};

/// The main toolbar's buttons from left to right, with the separators between their groups. The
/// line, level and channel selectors follow on their own panel.
std::span<const ToolbarEntry> MainToolbarLayout();

/// One place of an arranged menu or toolbar.
struct ArrangedSlot {
    enum Kind { Designed, Separator, Extra } kind = Designed;
    int entry = -1;   ///< index into the layout's entries (Designed and Separator)
    int present = -1; ///< index into what the window holds (Designed when built, and Extra)
    bool missing() const { return kind == Designed && present < 0; }
};

/// The order a menu or toolbar takes: the designed entries in their order (those nobody built
/// marked missing), then the built items the design does not know, in the order they came.
/// `names` lists the object names of the layout's entries (empty for separators); `present` the
/// object names of what the window holds, separators left out. A name built twice takes its
/// designed place once; the second one and unnamed items go with the extras.
std::vector<ArrangedSlot> ArrangeEntries(std::span<const std::string> names, std::span<const std::string> present);

/// Which items may stay where they are while a list is brought into its designed order: the
/// heaviest subsequence of `designed` (each present item's designed position, in the present order)
/// that already rises. The others are moved; a heavy item (one whose button carries wiring of its
/// own) is moved only when it cannot be helped.
std::vector<bool> KeptInPlace(std::span<const int> designed, std::span<const int> weight);

} // namespace qv
