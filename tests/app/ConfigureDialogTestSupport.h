// The settings dialog created modeless for a test, with the file dialogs replaced by a chosen name.
#pragma once

#include "app/ConfigureDialog.h"
#include "foundation/AppName.h"
#include "resource_dialogs.h"
#include "tests/support/DialogTestSupport.h"
#include "tests/support/TraceCapture.h"
#include "windows/ui/BalloonHelp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace DialogTest {

// Two services in the selected group and options that differ from the defaults.
inline Vantrel::Configuration SampleConfiguration()
{
    // The options are set away from the defaults so that a dialog resetting them would show up in
    // SameSettings. The second service names a computer, so that column is non-empty too.
    Vantrel::Configuration configuration;
    Vantrel::ServiceGroup group;
    group.name = L"Default";
    group.services.push_back(Windows::ServiceSpecification{L"Spooler", L"Print Spooler", L""});
    group.services.push_back(Windows::ServiceSpecification{L"W32Time", L"Windows Time", L"server7"});
    configuration.groups().push_back(group);
    configuration.selectedGroup() = L"Default";
    configuration.showSmallIcons() = true;
    configuration.disableNotifications() = true;
    configuration.hotKey() = Vantrel::HotKey{'S', MOD_CONTROL | MOD_ALT};
    configuration.showPause() = false;
    configuration.showTools() = false;
    return configuration;
}

// Two configurations count as the same exactly when toXml writes the same text. Anything toXml
// does not write is not compared.
inline bool SameSettings(const Vantrel::Configuration& a, const Vantrel::Configuration& b)
{
    std::string first, second;
    a.toXml(first);
    b.toXml(second);
    return first == second;
}

class ConfigureDialogTest : public ::testing::Test {
protected:
    // The application name is set before any dialog exists. Each test gets its own temporary
    // folder. The hook replaces the file dialogs: it records forSaving and returns false, treated
    // as cancelled, while chosenFile is empty.
    void SetUp() override
    {
        Windows::SetApplicationName(L"Vantrel");
        folder = TraceCapture::MakeTempFolder(L"vantrel_configure_");
        Vantrel::ConfigureDialog::SetChooseFileFunction(
            [this](HWND owner, bool forSaving, std::wstring& name) {
                EXPECT_TRUE(IsWindow(owner)); // the dialog that asks
                fileDialogs.push_back(forSaving);
                if (chosenFile.empty())
                    return false;
                name = chosenFile;
                return true;
            });
    }
    void TearDown() override
    {
        // The hook is cleared after the dialog is destroyed, so no later test reaches a lambda
        // that captures this fixture. The files are deleted before the folder because
        // RemoveDirectoryW removes only empty folders.
        dialog.destroyWindow();
        Windows::BalloonHelp::CloseCurrent();
        Vantrel::ConfigureDialog::SetChooseFileFunction(nullptr);
        for (const std::wstring& file : files)
            DeleteFileW(file.c_str());
        RemoveDirectoryW(folder.c_str());
    }

    void open(const Vantrel::Configuration& configuration)
    {
        dialog.beginEdit(configuration, nullptr);
        dialog.createModeless();
    }
    // A file in the test's folder, removed afterwards.
    std::wstring file(const wchar_t* name)
    {
        // Remembered in files so that TearDown deletes it even when the test fails.
        files.push_back(folder + L"\\" + name);
        return files.back();
    }
    void click(int id) { SendMessageW(GetDlgItem(dialog.hwnd(), id), BM_CLICK, 0, 0); }
    HWND optionsItem(int id) { return GetDlgItem(dialog.optionsPage().hwnd(), id); }
    std::wstring balloonTitle()
    {
        const Windows::BalloonHelp::Shown* shown = Windows::BalloonHelp::Current();
        return shown ? shown->title : L"(no balloon)";
    }
    // Whether the balloon points at the control.
    bool balloonAt(HWND control)
    {
        const Windows::BalloonHelp::Shown* shown = Windows::BalloonHelp::Current();
        POINT anchor = Windows::BalloonHelp::AnchorOf(control);
        // True only when a balloon is shown, control is non-null and the balloon's anchor equals
        // AnchorOf for that control.
        return shown && control && shown->anchor.x == anchor.x && shown->anchor.y == anchor.y;
    }

    Vantrel::ConfigureDialog dialog;
    std::wstring folder;
    std::vector<std::wstring> files;
    std::wstring chosenFile;
    std::vector<bool> fileDialogs; // one entry per file dialog shown: true for saving
};

} // namespace DialogTest
