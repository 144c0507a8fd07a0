#pragma once

#include "app/CheckBox.h"

#include <QString>

#include <map>
#include <span>
#include <string>

class QWidget;

namespace app {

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
    const char* picture; // images only: the resource that they show
    int left, top, width, height;
    int tab; // place in the tab order; -1 for none
    bool visible = true;
    const char* background = ""; // a colour such as "#FFE0C0"; empty for the system's
};

using ControlMap = std::map<std::string, QWidget*>;

// Creates the controls of `rows` on `window`, in their containers, with their texts, tooltips,
// tags (the property "Tag"), initial states and geometry. Within a container an earlier row lies
// above a later one; the tab order follows the Tab column (kept in the property "TabIndex"), and
// the window starts at the first shown, enabled control of that order that can take the focus.
ControlMap CreateControls(QWidget& window, std::span<const ControlRow> rows);

// The control called `name`, of the kind the caller expects.
template <typename Widget>
Widget* ControlNamed(const ControlMap& controls, const std::string& name) {
    return qobject_cast<Widget*>(controls.at(name));
}

} // namespace app
