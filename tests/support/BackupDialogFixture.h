#pragma once

// The backup-and-delete dialog driven from the main window as the user would, through a recording
// fake of the controls of both windows: the fixture of the dialog's tests on every system.

#include "app/ProgramLifetime.h"
#include "app/frmMain.h"
#include "app/BackupDialogLayout.h"
#include "app/CopyBack.h"
#include "platform/FileUse.h"
#include "support/BackupQuestion.h"
#include "support/FakeWindowSystem.h"
#include "support/RecordingUserInterface.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace testing_support {

// Characters, not bytes, of UTF-8 text.
inline std::size_t Characters(const std::string& text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char byte) { return (byte & 0xC0) != 0x80; }));
}

class BackupDialog : public ::testing::Test {
protected:
    BackupDialog() {
        project = place.Folder("Proyecto");
        place.File("Proyecto/a.wav");
        place.File("Proyecto/Sub/b.wav");
        place.File("Proyecto/Sub/b.hdp");
        place.File("Proyecto/notes.txt");
    }
    ~BackupDialog() override {
        while (FakeWindow* dialog = OpenDialogWindow()) dialog->ClickCloseBox();
        windows.RunDeferred();
    }

    FakeWindow* OpenDialogWindow() {
        FakeWindow* dialog = windows.Find("CopyBack");
        return dialog != nullptr && dialog->Shown() ? dialog : nullptr;
    }
    FakeWindow& MainForm() { return FakeWindowSystem::Of(main->Form()); }
    static FakeWindow& Form(CopyBack* dialog) { return FakeWindowSystem::Of(dialog->Form()); }

    void Search() {
        ui.chosenFolder = project;
        EXPECT_TRUE(MainForm().Button("cmdBrowserFolder").Click());
    }
    // Presses the delete button of the main window and returns the dialog that it opened.
    CopyBack* PressDelete() {
        EXPECT_TRUE(MainForm().Button("cmdBorrado").Click());
        return opened.lock().get();
    }
    static void Answer(CopyBack* dialog, const char* button) {
        EXPECT_TRUE(Form(dialog).Button(button).Click()) << button << " cannot be clicked";
    }

    static std::string Text(CopyBack* dialog, const char* name) { return Form(dialog).Label(name).Text(); }
    // What the user can see: the shown controls of the dialog.
    static std::vector<std::string> Shown(CopyBack* dialog) {
        std::vector<std::string> names;
        for (const platform::ControlRow& row : app::BackupDialogDesign().controls)
            if (row.name != std::string("LabelCopy") && Form(dialog).Seen(row.name)) names.push_back(row.name);
        return names;
    }
    bool Exists(const std::string& relative) { return platform::PathExists(place / relative); }
    std::vector<std::string> Listed(const char* name) { return MainForm().ListBox(name).entries; }

    TempFolder place;
    std::string project;
    RecordingUserInterface ui;
    FakeWindowSystem windows;
    app::ProgramLifetime lifetime{windows};
    app::WindowServices services{windows, ui, nullptr, lifetime};
    std::weak_ptr<CopyBack> opened;
    std::shared_ptr<frmMain> main =
        frmMain::Create(services, [this](frmMain& window) { opened = CopyBack::Open(window); });
};

} // namespace testing_support
