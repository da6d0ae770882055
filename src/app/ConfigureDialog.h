// The settings dialog: a property sheet with the Services and Options pages, a banner, Done and Cancel,
// and Import and Export of the settings file. It edits a working copy of the configuration; the caller's
// copy changes only on Done.
#pragma once

#include "app/ConfigurePage.h"
#include "app/OptionsPage.h"
#include "foundation/Sentries.h"
#include "windows/system/OleSentry.h"
#include "windows/ui/ButtonControl.h"
#include "windows/ui/Dialog.h"
#include "windows/ui/DialogHeader.h"
#include "windows/ui/PropertySheetHost.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Vantrel {

// Makes the Services page of the settings dialog.
std::unique_ptr<ConfigurePage> CreateServicesPage();

class ConfigureDialog : public Windows::Dialog {
public:
    // Asks the user for a file name: for opening (forSaving false) or saving. False when cancelled.
    using ChooseFileFunction = std::function<bool(HWND owner, bool forSaving, std::wstring& fileName)>;
    // Replaces the common file dialogs (tests); an empty function restores them.
    static void SetChooseFileFunction(ChooseFileFunction function);

    ConfigureDialog();
    ~ConfigureDialog() override;

    // Runs the dialog modally on a copy of `configuration`; on Done copies the result back and returns true.
    bool edit(Configuration& configuration, HWND mainWindow);

    // The dialog whose edit is running, if any: the program opens one at a time, and a second request
    // brings it forward instead.
    static ConfigureDialog* editing();

    // The two halves of edit, for a dialog created modeless: beginEdit before createModeless, endEdit once
    // it has ended (true and `configuration` updated when it ended with Done).
    void beginEdit(const Configuration& configuration, HWND mainWindow);
    bool endEdit(Configuration& configuration) const;

    // Asks every page for its part of the settings, validating when `validate` is set. A failing page is
    // left in front with its balloon and false is returned.
    bool collectConfiguration(Configuration& target, bool validate);

    void onDone();
    void onCancel() override;
    void onImport();
    void onExport();

    const Configuration& workingCopy() const { return _configuration; }
    Windows::PropertySheetHost& propertySheet() { return _propertySheet; }
    ConfigurePage& servicesPage() { return *_servicesPage; }
    OptionsPage& optionsPage() { return _optionsPage; }
    const Windows::DialogHeader& header() const { return _header; }

protected:
    bool onInitDialog() override;
    bool onHelp(const HELPINFO& info) override;
    void onDestroy() override;

private:
    void layOut();
    void loadPages(const Configuration& configuration);
    void restoreMainWindow();
    bool chooseFile(bool forSaving, std::wstring& fileName);

    // The shell's file dialogs want a single-threaded apartment.
    OLE::Sentry _comApartment;
    Configuration _configuration;
    std::unique_ptr<ConfigurePage> _servicesPage;
    OptionsPage _optionsPage;
    std::vector<ConfigurePage*> _pages;
    Windows::PropertySheetHost _propertySheet;
    Windows::DialogHeader _header;
    Windows::ButtonControl _doneButton;
    Windows::ButtonControl _cancelButton;
    Windows::ButtonControl _importButton;
    Windows::ButtonControl _exportButton;
    Windows::IconSentry _largeIcon;
    Windows::IconSentry _smallIcon;
    HWND _previousMainWindow = nullptr;
    bool _mainWindowTaken = false;
};

} // namespace Vantrel
