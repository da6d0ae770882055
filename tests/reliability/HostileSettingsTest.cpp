// Hostile settings inside the program's own classes: every case of the corpus stored in the registry and
// read by the Controller's start-up, and every file form imported from the settings dialog. What the user
// sees (the balloons, the dialog, the menu) is checked, and that the stored settings are never replaced
// by less than the user had.
#include "app/ConfigureDialog.h"
#include "app/Controller.h"
#include "app/SettingsStore.h"
#include "app/TrayMenu.h"
#include "foundation/AppName.h"
#include "foundation/UnicodeUtils.h"
#include "resource_dialogs.h"
#include "tests/reliability/HostileCorpus.h"
#include "tests/reliability/ReliabilitySupport.h"
#include "tests/support/TestSettings.h"
#include "tests/support/TraceCapture.h"
#include "windows/ui/BalloonHelp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

using namespace Reliability;
using namespace TestSettings;
using TrayIconTest::MenuSeen;
using TrayIconTest::ShellNotifySpy;
using Vantrel::Configuration;

namespace {

const std::wstring ReadyText = L"Vantrel is ready.";
const std::wstring FirstRunText =
    L"Vantrel is ready.\n\nPlease configure Vantrel by selecting the services to be managed.";

std::vector<Windows::ServiceSpecification> SelectedServices(const Configuration& configuration)
{
    Vantrel::ServiceGroup group;
    configuration.findSelectedGroup(group);
    return group.services;
}

// The settings as start-up leaves them: the start-on-logon option comes from the system's task.
Configuration AsStarted(Configuration configuration)
{
    configuration.startOnLogon() = LogonTaskExists();
    return configuration;
}

class HostileSettingsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        TrayIconTest::UseOwnVirtualDesktop();
        Windows::SetApplicationName(L"Vantrel");
        s_corpus = new std::vector<HostileCase>(HostileCorpus());
    }
    static void TearDownTestSuite()
    {
        delete s_corpus;
        s_corpus = nullptr;
    }

    // Runs after a failed assertion too: no hook is left pointing into a finished test, no file behind.
    void TearDown() override
    {
        Vantrel::ConfigureDialog::SetChooseFileFunction(nullptr);
        if (!_folder.empty()) {
            RemoveCorpusFiles(_files);
            RemoveDirectoryW(_folder.c_str());
        }
    }

    // The corpus's file forms in a folder of this test, by case index (see WriteCorpusFiles).
    const std::vector<std::wstring>& writeCorpusFiles()
    {
        _folder = TraceCapture::MakeTempFolder(L"vantrel_corpus_");
        _files = WriteCorpusFiles(*s_corpus, _folder);
        return _files;
    }

    static std::vector<HostileCase>* s_corpus;
    TestCompanyKey _key;
    std::wstring _folder;
    std::vector<std::wstring> _files;
};

std::vector<HostileCase>* HostileSettingsTest::s_corpus = nullptr;

// What start-up must show for the settings it read.
Configuration ExpectedAtStart(const HostileCase& hostile)
{
    return AsStarted(hostile.registryOutcome == Outcome::Loads ? hostile.expected : Configuration());
}

// `hotKeyRefused`: whether the system refused the configured hot key before the program asked for it.
void ExpectStartOutcome(const HostileCase& hostile, Vantrel::Controller& controller,
                        const ShellNotifySpy& spy, int dialogsOpened, bool hotKeyRefused)
{
    const Configuration expected = ExpectedAtStart(hostile);
    EXPECT_EQ(SettingsText(expected), SettingsText(controller.configuration()));

    const bool firstRun = SelectedServices(expected).empty();
    EXPECT_EQ(firstRun ? 1 : 0, dialogsOpened) << "the settings dialog opens exactly on a first run";

    std::vector<std::wstring> balloons = spy.balloonTexts();
    std::vector<std::wstring> wanted;
    const Vantrel::HotKey& hotKey = expected.hotKey();
    if (!expected.disableNotifications()) {
        if (hotKeyRefused) // the refusal's own text is the system's; only its start is ours
            wanted.push_back(balloons.empty() ? L"(none)" : balloons.front());
        wanted.push_back(firstRun ? FirstRunText : ReadyText);
    }
    EXPECT_EQ(wanted, balloons);
    if (hotKeyRefused && !expected.disableNotifications() && !balloons.empty()) {
        EXPECT_EQ(0u, balloons.front().find(L"Warning: "));
    }
    EXPECT_EQ(hotKeyRefused ? Vantrel::HotKey() : (hotKey.isEmpty() ? Vantrel::HotKey() : hotKey),
              controller.window().registeredHotKey());
    EXPECT_EQ(SelectedServices(expected), controller.window().services());
}

} // namespace

TEST_F(HostileSettingsTest, EveryStoredCaseStartsWithItsOutcomeAndIsNeverOverwritten)
{
    const std::wstring keyPath = _key.dataKeyPath();
    int cases = 0;
    for (const HostileCase& hostile : *s_corpus) {
        if (hostile.registryOutcome == Outcome::Absent)
            continue;
        SCOPED_TRACE(hostile.name);
        ++cases;
        const RegistryValue value = RegistryFormOf(hostile);
        WriteRawValue(keyPath, value.type, value.bytes);
        const RawValue stored = ReadRawValue(keyPath);
        ASSERT_TRUE(stored.present);

        const Vantrel::HotKey hotKey = ExpectedAtStart(hostile).hotKey();
        const bool hotKeyRefused = !hotKey.isEmpty() && !HotKeyIsRegistrable(hotKey);
        ShellNotifySpy spy;
        DialogAnswer cancel(PressCancel);
        const ULONGLONG began = GetTickCount64();
        {
            Vantrel::Controller controller;
            ASSERT_TRUE(controller.start());
            ExpectStartOutcome(hostile, controller, spy, cancel.opened(), hotKeyRefused);

            // The menu still opens, listing the services of the selected group.
            MenuSeen menu = OpenAndCloseTrayMenu(controller.window());
            EXPECT_TRUE(menu.shown);
            std::vector<Windows::ServiceSpecification> services = controller.window().services();
            if (!services.empty()) {
                const std::wstring firstLabel = Vantrel::ServiceLabel(services.front());
                EXPECT_NE(menu.labels.end(), std::find(menu.labels.begin(), menu.labels.end(), firstLabel));
            }
            EXPECT_FALSE(controller.window().isBusy());
        }
        std::printf("start %-28s %-10s %6llu ms\n", hostile.name.c_str(),
                    OutcomeName(hostile.registryOutcome), GetTickCount64() - began);
        // Neither start-up nor a cancelled dialog writes the settings.
        EXPECT_TRUE(ReadRawValue(keyPath) == stored) << "the stored settings changed";
    }
    EXPECT_GE(cases, 40);
}

TEST_F(HostileSettingsTest, DoneStoresWhatWasReadWithoutLoss)
{
    const std::wstring keyPath = _key.dataKeyPath();
    int cases = 0;
    std::vector<std::string> covered;
    for (const HostileCase& hostile : *s_corpus) {
        if (hostile.registryOutcome != Outcome::Loads || !hostile.survivesDone ||
            SelectedServices(hostile.expected).empty())
            continue;
        SCOPED_TRACE(hostile.name);
        ++cases;
        covered.push_back(hostile.name);
        const RegistryValue value = RegistryFormOf(hostile);
        WriteRawValue(keyPath, value.type, value.bytes);

        DialogAnswer done(PressDone);
        Vantrel::Controller controller;
        ASSERT_TRUE(controller.start());
        const Configuration before = controller.configuration();
        // Only Done can store them again: a refused Done (then Cancel) would leave nothing stored.
        DeleteRawValue(keyPath);
        controller.configure(controller.window());
        EXPECT_EQ(1, done.opened());
        ASSERT_TRUE(ReadRawValue(keyPath).present) << "Done stored nothing";

        Configuration reread;
        Vantrel::LoadSettings(reread);
        reread.startOnLogon() = before.startOnLogon();
        EXPECT_EQ(SettingsText(before), SettingsText(reread));
        EXPECT_EQ(SettingsText(AsStarted(hostile.expected)), SettingsText(reread));
    }
    EXPECT_GE(cases, 10);
    // A selected group that names no group is stored with the group that is shown instead.
    EXPECT_NE(covered.end(), std::find(covered.begin(), covered.end(), "selected-group-missing"));
}

TEST_F(HostileSettingsTest, ImportFromTheDialogShowsTheOutcomeAndCancelKeepsTheStoredSettings)
{
    const std::vector<std::wstring>& files = writeCorpusFiles();

    // The user's own settings, stored and running.
    Configuration own;
    Vantrel::ServiceGroup group;
    group.name = L"mine";
    group.services = {Windows::ServiceSpecification(L"W32Time", L"Windows Time", L"")};
    own.groups().push_back(group);
    own.selectedGroup() = L"mine";
    ASSERT_TRUE(Vantrel::SaveSettings(own));
    const RawValue stored = ReadRawValue(_key.dataKeyPath());

    std::wstring chosen;
    Vantrel::ConfigureDialog::SetChooseFileFunction([&chosen](HWND, bool forSaving, std::wstring& name) {
        EXPECT_FALSE(forSaving);
        name = chosen;
        return true;
    });
    int imports = 0;
    DialogAnswer session([&](Vantrel::ConfigureDialog& dialog) {
        for (size_t i = 0; i < s_corpus->size(); ++i) {
            const HostileCase& hostile = (*s_corpus)[i];
            if (files[i].empty())
                continue;
            SCOPED_TRACE(hostile.name);
            ++imports;
            chosen = files[i];
            const std::string before = SettingsText(dialog.workingCopy());
            Windows::BalloonHelp::CloseCurrent();
            const ULONGLONG began = GetTickCount64();
            PressButton(dialog.hwnd(), IDB_CONFIGURE_IMPORT);
            std::printf("import %-28s %-10s %6llu ms\n", hostile.name.c_str(),
                        OutcomeName(hostile.fileOutcome), GetTickCount64() - began);
            const Windows::BalloonHelp::Shown* balloon = Windows::BalloonHelp::Current();
            const std::wstring title = balloon ? balloon->title : L"(no balloon)";
            if (hostile.fileOutcome == Outcome::Loads) {
                EXPECT_EQ(L"Settings Imported", title);
                EXPECT_EQ(SettingsText(hostile.expected), SettingsText(dialog.workingCopy()));
                if (hostile.survivesDone) { // the pages show what was imported
                    Configuration shown;
                    EXPECT_TRUE(dialog.collectConfiguration(shown, false));
                    EXPECT_EQ(SettingsText(hostile.expected), SettingsText(shown));
                }
            } else {
                EXPECT_EQ(L"Unable to Import", title) << OutcomeName(hostile.fileOutcome);
                EXPECT_EQ(before, SettingsText(dialog.workingCopy()))
                    << "a refused file changed the settings";
            }
        }
        Windows::BalloonHelp::CloseCurrent();
        PressCancel(dialog);
    });

    Vantrel::Controller controller;
    ASSERT_TRUE(controller.start());
    const std::string running = SettingsText(controller.configuration());
    controller.configure(controller.window());
    EXPECT_EQ(1, session.opened());
    // Every file form was written and imported.
    const auto fileCases = std::count_if(s_corpus->begin(), s_corpus->end(), [](const HostileCase& c) {
        return c.fileOutcome != Outcome::Absent;
    });
    EXPECT_EQ(fileCases, imports);
    EXPECT_GE(imports, 40);
    EXPECT_EQ(running, SettingsText(controller.configuration()));
    EXPECT_TRUE(ReadRawValue(_key.dataKeyPath()) == stored)
        << "a cancelled dialog changed the stored settings";
}

TEST_F(HostileSettingsTest, ImportedHostileSettingsAreStoredWholeByDone)
{
    const std::vector<std::wstring>& files = writeCorpusFiles();
    const char* names[] = {"xml-specials", "non-bmp", "format-specifiers", "five-thousand-services",
                           "long-names"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        size_t index = 0;
        while (index < s_corpus->size() && (*s_corpus)[index].name != name)
            ++index;
        ASSERT_LT(index, s_corpus->size());
        const HostileCase& hostile = (*s_corpus)[index];

        Vantrel::ConfigureDialog::SetChooseFileFunction([&](HWND, bool, std::wstring& chosen) {
            chosen = files[index];
            return true;
        });
        DialogAnswer importThenDone([](Vantrel::ConfigureDialog& dialog) {
            PressButton(dialog.hwnd(), IDB_CONFIGURE_IMPORT);
            Windows::BalloonHelp::CloseCurrent();
            PressDone(dialog);
        });
        // A first start: the dialog opens by itself, the user imports the file and presses Done.
        DeleteRawValue(_key.dataKeyPath());
        Vantrel::Controller controller;
        ASSERT_TRUE(controller.start());
        EXPECT_EQ(1, importThenDone.opened());

        Configuration reread;
        Vantrel::LoadSettings(reread);
        EXPECT_EQ(SettingsText(hostile.expected), SettingsText(reread));
        EXPECT_EQ(SettingsText(hostile.expected), SettingsText(controller.configuration()));
    }
}
