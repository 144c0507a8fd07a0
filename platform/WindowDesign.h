#pragma once

#include "platform/Controls.h"

#include <algorithm>
#include <span>
#include <vector>

namespace platform {

enum class ControlKind {
    CheckBox,
    Button,
    Frame,
    Panel,
    ListBox,
    TextBox,
    Label,         // keeps its size; its text wraps at word boundaries, runs of spaces included
    AutoSizeLabel, // keeps its corner and takes the size of its text on one line
    Image,
};

// One control of a window as its design table gives it. Geometry is in twips, relative to the
// container; the container is the window itself when empty.
struct ControlRow {
    const char* name;
    ControlKind kind;
    const char* container;
    const char* text;
    const char* tooltip;
    const char* tag;
    bool enabled;
    CheckValue value;    // check boxes only
    const char* picture; // images only: the name of the picture that they show
    int left, top, width, height;
    int tab; // place in the tab order; -1 for none
    bool visible = true;
    const char* background = ""; // a colour such as "#FFE0C0"; empty for the system's
};

enum class WindowBorder {
    FixedToolWindow, // thin title bar, no resizing, no minimise or maximise, not in the taskbar
    FixedSingle,     // normal title bar with a close box, no resizing, no minimise or maximise
};

enum class WindowPlacement { SystemDefault, CentredOnScreen };

// A window as its design gives it. Within a container an earlier row lies above a later one.
struct WindowDesign {
    const char* name;
    const char* caption;
    int clientWidth, clientHeight; // twips
    WindowBorder border;
    WindowPlacement placement;
    const char* picture; // drawn unscaled from the client area's corner; empty for none
    std::span<const ControlRow> controls;
};

// Frames, panels, labels and images take no keyboard focus.
constexpr bool TakesFocus(ControlKind kind) {
    return kind == ControlKind::CheckBox || kind == ControlKind::Button || kind == ControlKind::ListBox ||
           kind == ControlKind::TextBox;
}

// The controls that the Tab key walks, in the order of their Tab column.
inline std::vector<const ControlRow*> TabOrder(std::span<const ControlRow> rows) {
    std::vector<const ControlRow*> order;
    for (const ControlRow& row : rows)
        if (row.tab >= 0 && TakesFocus(row.kind)) order.push_back(&row);
    std::stable_sort(order.begin(), order.end(),
                     [](const ControlRow* a, const ControlRow* b) { return a->tab < b->tab; });
    return order;
}

// Where the keyboard focus starts: the first shown, enabled control of the tab order, not the
// first one created, which is the top of the stacking order. Null when none can take it.
inline const ControlRow* FirstFocus(std::span<const ControlRow> rows) {
    for (const ControlRow* row : TabOrder(rows))
        if (row->visible && row->enabled) return row;
    return nullptr;
}

} // namespace platform
