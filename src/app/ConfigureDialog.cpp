/*
 * The settings dialog shows a property sheet holding the services page and the options page, with
 * a banner, Done and Cancel buttons, and Import and Export buttons. edit() copies the caller's
 * configuration and loads it into every page. It then runs modally and copies the result back only
 * when the dialog ended with Done, which first gathers and validates every created page. Import
 * replaces the working copy from a file and reloads the pages; Export gathers a separate copy and
 * writes it out. While it is open, the dialog becomes the application's main window and hands that
 * role back when it closes or is destroyed.
 */
#include "app/ConfigureDialog.h"

#include "foundation/AppName.h"
#include "foundation/GetErrorMessage.h"
#include "foundation/Trace.h"
#include "resource_dialogs.h"
#include "windows/runtime/Application.h"

#include <commdlg.h>

namespace Vantrel {

using Windows::ExpandAppName;

namespace {

// How long the balloons stay up for success notices, errors and help text.
const UINT ConfirmationTimeoutMs = 5000;
const UINT ErrorTimeoutMs = 10000;
const UINT HelpTimeoutMs = 20000;
// Between the sheet's bottom and the separator, and the buttons.
const int SeparatorGap = 20;
// The buttons' top edge goes ButtonGap below the sheet; SeparatorInset keeps the 2-pixel separator
// away from the client edges.
const int ButtonGap = 40;
const int SeparatorInset = 10;

// Description and pattern pairs, with '|' standing in for the NUL separators the common dialog
// expects; the doubled bar at the end becomes the closing double NUL.
const wchar_t FileFilter[] = L"XML Files (*.xml)|*.xml|All Files (*.*)|*.*||";

bool ShowFileDialog(HWND owner, bool forSaving, std::wstring& fileName)
{
    std::wstring filter = FileFilter;
    // The wstring's length is fixed by the literal, so the embedded NULs stay inside it.
    for (wchar_t& ch : filter) {
        if (ch == L'|')
            ch = L'\0';
    }
    // Room for 32768 characters, enough for long paths; the dialog writes the chosen name into it
    // with a terminating NUL.
    std::wstring buffer(32768, L'\0');
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = filter.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = &buffer[0];
    dialog.nMaxFile = static_cast<DWORD>(buffer.size());
    dialog.Flags = OFN_EXPLORER | OFN_PATHMUSTEXIST;
    if (forSaving)
        dialog.Flags |= OFN_OVERWRITEPROMPT | OFN_NOREADONLYRETURN | OFN_HIDEREADONLY;
    BOOL chosen = forSaving ? GetSaveFileNameW(&dialog) : GetOpenFileNameW(&dialog);
    if (!chosen) {
        // An extended error of zero means the user cancelled; only a real failure is traced, and
        // both cases return false.
        if (DWORD error = CommDlgExtendedError())
            TRACE(L"ConfigureDialog: The file dialog failed with error 0x%x.\n", error);
        return false;
    }
    // c_str() stops at the name's terminating NUL, so the unused rest of the buffer is dropped.
    fileName = buffer.c_str();
    return true;
}

ConfigureDialog::ChooseFileFunction& ChooseFileHook()
{
    // Empty until a test installs a function; chooseFile then falls back to the real file dialog.
    static ConfigureDialog::ChooseFileFunction function;
    return function;
}

} // namespace

void ConfigureDialog::SetChooseFileFunction(ChooseFileFunction function)
{
    ChooseFileHook() = std::move(function);
}

// COM is initialised apartment-threaded for as long as the dialog lives.
ConfigureDialog::ConfigureDialog()
    : Dialog(IDD_CONFIGURE), _comApartment(COINIT_APARTMENTTHREADED), _servicesPage(CreateServicesPage())
{
    // Enter, Escape and the close box reach onDone and onCancel through the Done and Cancel buttons only.
    setDefaultOkCancel(false);
    // This order is the sheet's page order, and collectConfiguration indexes it with the sheet's
    // active index.
    _pages = {_servicesPage.get(), &_optionsPage};
}

ConfigureDialog::~ConfigureDialog()
{
    // The pages and controls must still exist while the windows go.
    destroyWindow();
}

namespace {
// The innermost dialog currently inside edit(); nested edits save the outer pointer and put it
// back when they finish.
ConfigureDialog* s_editing = nullptr;
}

ConfigureDialog* ConfigureDialog::editing()
{
    return s_editing;
}

bool ConfigureDialog::edit(Configuration& configuration, HWND mainWindow)
{
    // A destructor puts the outer pointer back, so it is restored even when doModal or endEdit
    // throws.
    ConfigureDialog* const outer = s_editing;
    s_editing = this;
    struct Restore {
        ConfigureDialog* outer;
        ~Restore() { s_editing = outer; }
    } restore{outer};
    beginEdit(configuration, mainWindow);
    doModal();
    return endEdit(configuration);
}

void ConfigureDialog::beginEdit(const Configuration& configuration, HWND mainWindow)
{
    // The dialog works on its own copy; the caller's configuration is written only by endEdit.
    _configuration = configuration;
    loadPages(_configuration);
    _previousMainWindow = mainWindow;
}

bool ConfigureDialog::endEdit(Configuration& configuration) const
{
    // Anything other than an ended dialog with IDOK, including one that never ran, leaves the
    // caller's configuration untouched.
    if (!hasEnded() || result() != IDOK)
        return false;
    configuration = _configuration;
    return true;
}

void ConfigureDialog::loadPages(const Configuration& configuration)
{
    for (ConfigurePage* page : _pages)
        page->loadConfiguration(configuration);
}

bool ConfigureDialog::onInitDialog()
{
    HINSTANCE module = GetModuleHandleW(nullptr);
    // The same icon is loaded at the system's large and small icon sizes; the sentries keep both
    // alive while the window uses them.
    _largeIcon.reset(
        static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(IDI_VANTREL), IMAGE_ICON,
                                      GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0)));
    _smallIcon.reset(
        static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(IDI_VANTREL), IMAGE_ICON,
                                      GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0)));
    SendMessageW(hwnd(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(_largeIcon.get()));
    SendMessageW(hwnd(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(_smallIcon.get()));

    ASSERT(_doneButton.subclassDlgItem(IDOK, this));
    ASSERT(_cancelButton.subclassDlgItem(IDCANCEL, this));
    ASSERT(_importButton.subclassDlgItem(IDB_CONFIGURE_IMPORT, this));
    ASSERT(_exportButton.subclassDlgItem(IDB_CONFIGURE_EXPORT, this));
    // The four buttons are wired to their handlers.
    _doneButton.clickSignal.connect(sigc::mem_fun(*this, &ConfigureDialog::onDone));
    _cancelButton.clickSignal.connect(sigc::mem_fun(*this, &ConfigureDialog::onCancel));
    _importButton.clickSignal.connect(sigc::mem_fun(*this, &ConfigureDialog::onImport));
    _exportButton.clickSignal.connect(sigc::mem_fun(*this, &ConfigureDialog::onExport));
    addToolTip(IDB_CONFIGURE_IMPORT, L"Load settings from a file.");
    addToolTip(IDB_CONFIGURE_EXPORT, L"Save settings to a file.");

    // The sheet receives the pages in _pages order.
    for (ConfigurePage* page : _pages)
        _propertySheet.addPage(page);
    if (ASSERT(_propertySheet.create(hwnd(), WS_CHILD | WS_VISIBLE, 0))) {
        // Tabbing enters the pages.
        HWND sheet = _propertySheet.hwnd();
        SetWindowLongPtrW(sheet, GWL_EXSTYLE, GetWindowLongPtrW(sheet, GWL_EXSTYLE) | WS_EX_CONTROLPARENT);
        SetWindowLongPtrW(sheet, GWL_STYLE, GetWindowLongPtrW(sheet, GWL_STYLE) | WS_TABSTOP);
        layOut();
    }
    _header.create(
        hwnd(), IDI_CONFIGURE, 32, L"Configure Vantrel",
        L"Please select the services that you wish to manage and make other customizations. Click the "
        L"Done button to save your changes.");

    // The dialog grew around the sheet and the banner: centre what it has become.
    centerWindow();

    if (Windows::Application* application = Windows::Application::instance()) {
        // The flag is recorded so that restoreMainWindow hands back only a role this dialog
        // actually took.
        application->setMainWindow(hwnd());
        _mainWindowTaken = true;
    }
    return true;
}

// The sheet takes the marker's place; the buttons follow its right and bottom edges and the dialog grows
// around it.
void ConfigureDialog::layOut()
{
    HWND sheet = _propertySheet.hwnd();
    if (HWND marker = item(IDC_CONFIGURE_PAGES_MARKER)) {
        RECT place = Windows::GetChildRect(marker);
        // Placed right after the marker in z-order, which gives the sheet the marker's tab
        // position before the marker is destroyed.
        SetWindowPos(sheet, marker, place.left, place.top, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
        DestroyWindow(marker);
    }
    const RECT sheetBounds = Windows::GetChildRect(sheet);

    const RECT done = Windows::GetChildRect(item(IDOK));
    // dx aligns Done's right edge with the sheet's right edge, and dy puts Done's top ButtonGap
    // below the sheet; for example, with the sheet's bottom at 300 and Done's top at 250, dy = 300
    // + 40 - 250 = 90.
    const int dx = sheetBounds.right - done.right;
    const int dy = sheetBounds.bottom + ButtonGap - done.top;
    Windows::MoveChildBy(item(IDOK), dx, dy);
    Windows::MoveChildBy(item(IDCANCEL), dx, dy);
    const RECT import = Windows::GetChildRect(item(IDB_CONFIGURE_IMPORT));
    // Import and Export align with the sheet's left edge instead, and move down by the same dy.
    const int importDx = sheetBounds.left - import.left;
    Windows::MoveChildBy(item(IDB_CONFIGURE_IMPORT), importDx, dy);
    Windows::MoveChildBy(item(IDB_CONFIGURE_EXPORT), importDx, dy);

    RECT outer{};
    GetWindowRect(hwnd(), &outer);
    // The window grows by the same dx and dy that Done moved, so Done keeps its margins to the
    // right and bottom edges.
    SetWindowPos(hwnd(), nullptr, 0, 0, outer.right - outer.left + dx, outer.bottom - outer.top + dy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT client{};
    GetClientRect(hwnd(), &client);
    // The separator spans the new client width less an inset on each side, SeparatorGap below the
    // sheet.
    SetWindowPos(item(IDC_CONFIGURE_SEPARATOR), nullptr, client.left + SeparatorInset,
                 sheetBounds.bottom + SeparatorGap, client.right - client.left - 2 * SeparatorInset, 2,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

bool ConfigureDialog::collectConfiguration(Configuration& target, bool validate)
{
    // The page the user is on is stored first, so a validation failure there shows without
    // switching pages; an index of -1 means no page is active.
    const int startIndex = _propertySheet.activeIndex();
    ConfigurePage* asked = startIndex >= 0 ? _pages[static_cast<size_t>(startIndex)] : nullptr;
    if (asked && asked->isCreated() && !asked->storeConfiguration(target, validate))
        return false;

    HWND sheet = _propertySheet.hwnd();
    // Drawing is frozen while the pages are switched through, so the switching is only seen when a
    // page fails.
    LockWindowUpdate(sheet);
    for (ConfigurePage* page : _pages) {
        // Making a page current creates it when it was never shown.
        _propertySheet.setActivePage(page);
        // A failure stops on the failing page, leaves it active and repaints the sheet so its
        // message can be seen; target may already hold values stored by earlier pages.
        if (page != asked && page->isCreated() && !page->storeConfiguration(target, validate)) {
            LockWindowUpdate(nullptr);
            RedrawWindow(sheet, nullptr, nullptr,
                         RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
            return false;
        }
    }
    // On success the page the user was on becomes current again.
    _propertySheet.setActivePage(startIndex);
    LockWindowUpdate(nullptr);
    return true;
}

void ConfigureDialog::restoreMainWindow()
{
    // onDone, onCancel and then onDestroy all call this; clearing the flag makes every call after
    // the first do nothing.
    if (_mainWindowTaken) {
        if (Windows::Application* application = Windows::Application::instance())
            application->setMainWindow(_previousMainWindow);
        _mainWindowTaken = false;
    }
}

void ConfigureDialog::onDone()
{
    // On failure the dialog stays open; _configuration may already hold some pages' new values,
    // which reach the caller only through a later successful Done.
    if (!collectConfiguration(_configuration, true))
        return;
    restoreMainWindow();
    endDialog(IDOK);
}

void ConfigureDialog::onCancel()
{
    restoreMainWindow();
    endDialog(IDCANCEL);
}

void ConfigureDialog::onDestroy()
{
    restoreMainWindow();
}

bool ConfigureDialog::chooseFile(bool forSaving, std::wstring& fileName)
{
    if (ChooseFileHook())
        return ChooseFileHook()(hwnd(), forSaving, fileName);
    return ShowFileDialog(hwnd(), forSaving, fileName);
}

void ConfigureDialog::onImport()
{
    std::wstring fileName;
    if (!chooseFile(false, fileName))
        return;
    // The file is loaded into a separate object, so a failed import leaves the working copy and
    // the pages as they were.
    Configuration imported;
    try {
        CONVERT_EXCEPTIONS(imported.loadFromFile(fileName));
    } catch (const Tessel::Error& error) {
        TRACE(L"ConfigureDialog::onImport: Unable to import [%s]: [%s]\n", fileName.c_str(),
              error.message().c_str());
        _importButton.setFocus();
        showBalloon(IDB_CONFIGURE_IMPORT, L"Unable to Import",
                    ExpandAppName(
                        L"Unable to process the file.\nPlease ensure that it is a valid %APP settings file"),
                    IDI_WARNING, ErrorTimeoutMs);
        return;
    }
    _configuration = imported;
    // The pages are reloaded from the imported settings, discarding any edits on them that were
    // not stored.
    loadPages(_configuration);
    showBalloon(IDB_CONFIGURE_IMPORT, L"Settings Imported",
                L"Your settings have been imported from the file.", IDI_INFORMATION, ConfirmationTimeoutMs);
}

void ConfigureDialog::onExport()
{
    Configuration exported;
    // The pages are gathered and validated into a fresh copy, leaving the working configuration
    // untouched; an invalid page stops the export before any file is chosen.
    if (!collectConfiguration(exported, true))
        return;
    std::wstring fileName;
    if (!chooseFile(true, fileName))
        return;
    try {
        CONVERT_EXCEPTIONS(exported.saveToFile(fileName));
    } catch (const Tessel::Error& error) {
        TRACE(L"ConfigureDialog::onExport: Unable to export [%s]: [%s]\n", fileName.c_str(),
              error.message().c_str());
        _exportButton.setFocus();
        // Export shows the error's own message, whereas Import shows a fixed one.
        showBalloon(IDB_CONFIGURE_EXPORT, L"Unable to Export", error.message(), IDI_WARNING, ErrorTimeoutMs);
        return;
    }
    showBalloon(IDB_CONFIGURE_EXPORT, L"Settings Exported", L"Your settings have been exported to the file.",
                IDI_INFORMATION, ConfirmationTimeoutMs);
}

bool ConfigureDialog::onHelp(const HELPINFO& info)
{
    // Only the two file buttons have help text; every other help request is still reported as
    // handled by returning true.
    if (info.iCtrlId == IDB_CONFIGURE_IMPORT)
        showBalloon(
            IDB_CONFIGURE_IMPORT, L"Import?",
            L"Click this button to load your settings to an XML file.\nYou will be prompted to select the "
            L"file name to use.",
            IDI_INFORMATION, HelpTimeoutMs);
    else if (info.iCtrlId == IDB_CONFIGURE_EXPORT)
        showBalloon(
            IDB_CONFIGURE_EXPORT, L"Export",
            L"Click this button to save your settings to an XML file.\nYou will be prompted to select the "
            L"file name to use.",
            IDI_INFORMATION, HelpTimeoutMs);
    return true;
}

} // namespace Vantrel
