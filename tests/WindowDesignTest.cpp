// The design tables and the rules that every toolkit builds them by.

#include "app/MainWindowLayout.h"
#include "app/BackupDialogLayout.h"
#include "platform/Twips.h"
#include "platform/WindowDesign.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using platform::CheckValue;

// Keeps the rows' order, so ElementsAre can compare the tab order by name alone.
std::vector<std::string> Names(const std::vector<const platform::ControlRow*>& rows) {
    std::vector<std::string> names;
    for (const platform::ControlRow* row : rows) names.push_back(row->name);
    return names;
}

TEST(WindowDesign, TabOrderFollowsTheTabColumnAndSkipsWhatTakesNoFocus) {
    // Only controls that take focus appear, ordered by their tab column rather than by their place
    // in the design table.
    EXPECT_THAT(
        Names(platform::TabOrder(app::MainWindowDesign().controls)),
        testing::ElementsAre("chkSearchSubDir", "txtPath", "cmdBrowserFolder", "lstResult", "cmdStop", "cmdBorrado",
                             "chkTipos(3)", "chkTipos(0)", "chkTipos(1)", "chkTipos(2)", "cmdSalir", "chkAsociados",
                             "lstResto", "CheckRutaResult", "CheckRutaResto", "cmdNuevaBusqueda"));
    EXPECT_THAT(Names(platform::TabOrder(app::BackupDialogDesign().controls)),
                testing::ElementsAre("cmdSalir", "cmdOpcion(2)", "cmdOpcion(1)", "cmdOpcion(0)"));
}

TEST(WindowDesign, FocusStartsAtTheFirstShownEnabledControlOfTheTabOrder) {
    EXPECT_STREQ(platform::FirstFocus(app::MainWindowDesign().controls)->name, "chkSearchSubDir");
    // "Salir" comes first in the dialog's tab order, but is hidden until a backup is made.
    EXPECT_STREQ(platform::FirstFocus(app::BackupDialogDesign().controls)->name, "cmdOpcion(2)");
    // Neither row can take focus, so FirstFocus has nothing to return and must give nullptr rather
    // than the first row.
    const platform::ControlRow none[] = {
        {"off", platform::ControlKind::Button, "", "", "", "", false, CheckValue::Unchecked, "", 0, 0, 1, 1, 0},
        {"label", platform::ControlKind::Label, "", "", "", "", true, CheckValue::Unchecked, "", 0, 0, 1, 1, 1},
    };
    EXPECT_EQ(platform::FirstFocus(none), nullptr);
}

TEST(WindowDesign, EveryContainerComesBeforeWhatItHoldsAndNamesAreUnique) {
    for (const platform::WindowDesign* design : {&app::MainWindowDesign(), &app::BackupDialogDesign()}) {
        SCOPED_TRACE(design->name);
        // Holds the names passed so far: a container must already be here when a row names it, and
        // a failed insert marks a duplicate name.
        std::set<std::string> seen;
        for (const platform::ControlRow& row : design->controls) {
            // An empty container string marks a row placed directly on the window, which needs no
            // earlier row.
            if (*row.container != '\0') {
                EXPECT_TRUE(seen.contains(row.container)) << row.name << " in " << row.container;
            }
            EXPECT_TRUE(seen.insert(row.name).second) << row.name;
        }
    }
}

TEST(WindowDesign, ClickTicksAClearOrGrayedBoxAndClearsATickedOne) {
    EXPECT_EQ(platform::ValueAfterClick(CheckValue::Unchecked), CheckValue::Checked);
    // A grayed box counts as not ticked, so a click ticks it just as it ticks a clear one.
    EXPECT_EQ(platform::ValueAfterClick(CheckValue::Grayed), CheckValue::Checked);
    EXPECT_EQ(platform::ValueAfterClick(CheckValue::Checked), CheckValue::Unchecked);
}

TEST(Twips, RoundToTheNearestPixelAtTheScreensDensity) {
    const struct {
        int twips, dotsPerInch, pixels;
    } cases[] = {
        {15, 96, 1},     {7, 96, 0},   {8, 96, 1},   {8595, 96, 573},  {9000, 96, 600},
        {4665, 96, 311}, {15, 144, 2}, {10, 144, 1}, {1440, 192, 192}, {0, 96, 0},
    };
    // At 96 dots per inch one pixel is 1440 / 96 = 15 twips: 7 twips is 0.47 pixel and rounds to
    // 0, 8 is 0.53 and rounds to 1, and 8595 / 15 = 573; at 144 dpi, 15 twips is 1.5 pixels and
    // rounds up to 2.
    for (const auto& c : cases)
        EXPECT_EQ(platform::Pixels(c.twips, c.dotsPerInch), c.pixels) << c.twips << " at " << c.dotsPerInch;
    // TwipsRect works at 15 twips per pixel, as the expected values show: 135, 90, 4965 and 4200
    // twips become 9, 6, 331 and 280, computed here at compile time.
    constexpr platform::PixelRect rect = platform::TwipsRect(135, 90, 4965, 4200);
    EXPECT_EQ(rect.left, 9);
    EXPECT_EQ(rect.top, 6);
    EXPECT_EQ(rect.width, 331);
    EXPECT_EQ(rect.height, 280);
}

} // namespace
