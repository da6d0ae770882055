/*
 * Runs the modal dialog in which the user picks a computer, lists its services and checks the ones
 * to add. edit calls beginEdit, which stores the services already managed and clears the result,
 * then doModal, then endEdit, which hands out the checked services only after OK. Every load goes
 * through onComputerNameComboBoxSelection: it handles the Browse entry, calls loadServices and
 * restores the combo box when the load fails. loadServices shows the busy view, waits for a worker
 * that Cancel can abandon through _cancelled, drops services already managed and fills the check
 * list. Static hooks can replace the browse dialog and the message boxes.
 */
#include "app/AddServicesDialog.h"

#include "app/AddServicesDialogLists.h"
#include "foundation/FailureChecks.h"
#include "foundation/ShownText.h"
#include "foundation/Trace.h"
#include "resource_addservices.h"
#include "windows/runtime/MessagePump.h"
#include "windows/runtime/ThreadLaunch.h"
#include "windows/ui/BrowseForComputer.h"
#include "windows/ui/Dpi.h"

#include <commctrl.h>

#include <memory>

namespace Vantrel {

const wchar_t* const AddServicesDialog::ThisComputer = L"This Computer";
const wchar_t* const AddServicesDialog::Browse = L"<Browse...>";

namespace {

const wchar_t Caption[] = L"Add Services";
const int HeaderMinHeight = 108;
const DWORD BusyPauseStepMs = 50;

// A function-local static shared by every dialog; while it is empty the system's browse dialog is
// used.
AddServicesDialog::BrowseFunction& BrowseHook()
{
    static AddServicesDialog::BrowseFunction function;
    return function;
}

// While empty, messageBox calls MessageBoxW directly.
AddServicesDialog::MessageBoxFunction& MessageBoxHook()
{
    static AddServicesDialog::MessageBoxFunction function;
    return function;
}

// The listing converts its failures where they happen: they come back as the listing's Tessel::Error.
const Windows::WorkerLaunch ListingWorker = {
    THREAD_PRIORITY_NORMAL,
    L"AddServicesDialog::loadServices: DuplicateHandle failed: [%s].\n",
};

} // namespace

void AddServicesDialog::SetBrowseFunction(BrowseFunction function)
{
    BrowseHook() = std::move(function);
}

void AddServicesDialog::SetMessageBoxFunction(MessageBoxFunction function)
{
    MessageBoxHook() = std::move(function);
}

AddServicesDialog::AddServicesDialog(HWND parent) : Dialog(IDD_ADD_SERVICES, parent) {}

AddServicesDialog::~AddServicesDialog()
{
    // The controls must still exist while the window goes.
    destroyWindow();
}

bool AddServicesDialog::edit(ServiceList& added, const ServiceList& existing)
{
    // The order matters: beginEdit sets _existing before onInitDialog starts the first load, and
    // endEdit reads the result after doModal returns.
    beginEdit(existing);
    doModal();
    return endEdit(added);
}

void AddServicesDialog::beginEdit(const ServiceList& existing)
{
    _existing = existing;
    _selected.clear();
}

bool AddServicesDialog::endEdit(ServiceList& added) const
{
    // Returns false and leaves added untouched unless the dialog ended with OK.
    if (!hasEnded() || result() != IDOK)
        return false;
    added = _selected;
    return true;
}

bool AddServicesDialog::onInitDialog()
{
    // Reset on each showing, so a Cancel from an earlier showing does not abandon this showing's
    // first load.
    ResetEvent(_cancelled.get());
    ASSERT(_computerNameComboBox.subclassDlgItem(IDC_ADD_SERVICES_COMPUTER_NAME, this));
    ASSERT(_loadButton.subclassDlgItem(IDB_ADD_SERVICES_LOAD, this));
    ASSERT(_clearSelectionButton.subclassDlgItem(IDB_ADD_SERVICES_CLEAR_SELECTION, this));
    ASSERT(_okButton.subclassDlgItem(IDOK, this));
    ASSERT(_infoStatic.subclassDlgItem(IDC_ADD_SERVICES_INFO, this));
    ASSERT(_animation.subclassDlgItem(IDC_ADD_SERVICES_ANIMATION, this));
    ASSERT(_busyMessageStatic.subclassDlgItem(IDC_ADD_SERVICES_BUSY_MESSAGE, this));

    // The check list takes the placeholder's rectangle and the placeholder is hidden; without a
    // placeholder no list is created.
    if (HWND placeholder = item(IDC_ADD_SERVICES_LIST_PLACEHOLDER)) {
        if (!_servicesCheckList.create(hwnd(), IDC_ADD_SERVICES_CHECK_LIST,
                                       Windows::GetChildRect(placeholder), placeholder))
            REPORT_FAILURE(L"Unable to create the list box!");
        ShowWindow(placeholder, SW_HIDE);
    }

    const int loadIconSize = Windows::NearestIconImageSize(16, Windows::WindowDpi(hwnd()));
    _loadIcon.reset(
        static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_LOAD_SERVICES),
                                      IMAGE_ICON, loadIconSize, loadIconSize, 0)));
    _loadButton.setImage(_loadIcon.get());

    // The load button, a combo selection and Enter in the combo box all load the same way.
    auto load = [this] { onComputerNameComboBoxSelection(); };
    _computerNameComboBox.selectionSignal.connect(load);
    _computerNameComboBox.enterSignal.connect([this] {
        onComputerNameComboBoxSelection();
        return true;
    });
    _computerNameComboBox.editChangeSignal.connect(sigc::mem_fun(*this, &AddServicesDialog::updateControls));
    _loadButton.clickSignal.connect(load);
    _servicesCheckList.checkChangedSignal.connect([this](int) { updateControls(); });
    _clearSelectionButton.clickSignal.connect(sigc::mem_fun(*this, &AddServicesDialog::onClearSelection));
    _okButton.clickSignal.connect([this] { onOK(); });

    addToolTip(IDC_ADD_SERVICES_COMPUTER_NAME,
               L"Enter or choose the name of the computer from which to add services");
    addToolTip(IDB_ADD_SERVICES_LOAD, L"Click to load the services from the selected computer");
    addToolTip(IDC_ADD_SERVICES_CHECK_LIST, L"Check the services you wish to add.");
    addToolTip(IDB_ADD_SERVICES_CLEAR_SELECTION, L"Un-check all services currently selected.");

    // "This Computer" stays at index 0 and "<Browse...>" last; showComputerInComboBox inserts
    // between them.
    _computerNameComboBox.addString(ThisComputer);
    _computerNameComboBox.addString(Browse);
    _computerNameComboBox.setCurrentSelection(0);

    // The busy view: the animation and its text, both hidden until a load.
    if (!Animate_OpenEx(_animation.hwnd(), GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_BUSY_ANIMATION)))
        TRACE(L"BusyPage::OnInitDialog: Failed to open avi.\n");
    _animation.show(false);
    _busyMessageStatic.show(false);

    _header.create(hwnd(), IDI_VANTREL_BUSY, 32, Caption,
                   L"First, select/enter the computer from which you wish to add services.\nNext, select the "
                   L"services you would like to add. Click the OK button to add them to your list.",
                   HeaderMinHeight);
    toUI();
    updateControls();
    return true;
}

void AddServicesDialog::toUI()
{
    // The first load waits for the timer; if SetTimer fails it runs at once, without the busy
    // pause.
    if (SetTimer(hwnd(), LoadTimerId, FirstLoadDelayMs, nullptr) != 0)
        return;
    LAST_ERROR_FAILURE().report(L"SetTimer failed!").trace(L"AddServicesDialog::toUI: %s.\n");
    _suppressBusyPause = true;
    onComputerNameComboBoxSelection();
    _suppressBusyPause = false;
}

void AddServicesDialog::onTimer(UINT_PTR timerId)
{
    if (timerId != LoadTimerId)
        return;
    // Killed before loading because showBusy pumps messages, which could otherwise deliver this
    // timer again during the load.
    KillTimer(hwnd(), LoadTimerId);
    onComputerNameComboBoxSelection();
}

std::wstring AddServicesDialog::chosenComputerText()
{
    // A list item wins over typed text; an empty edit field falls back to "This Computer" and
    // selects it.
    const int selected = _computerNameComboBox.currentSelection();
    if (selected != CB_ERR)
        return _computerNameComboBox.itemText(selected);
    std::wstring text = _computerNameComboBox.text();
    if (text.empty()) {
        _computerNameComboBox.setCurrentSelection(0);
        return ThisComputer;
    }
    return text;
}

void AddServicesDialog::restoreComputerNameComboBox()
{
    // Reselects the last computer that loaded; an empty name means this computer at index 0.
    if (_computerName.empty())
        _computerNameComboBox.setCurrentSelection(0);
    else
        _computerNameComboBox.setCurrentSelection(_computerNameComboBox.findStringExact(_computerName));
}

void AddServicesDialog::onComputerNameComboBoxSelection()
{
    std::wstring text = chosenComputerText();
    bool browsed = false;
    if (text == Browse) {
        std::wstring computer;
        bool chosen = false;
        // A browse error is shown as a load failure with no computer name; chosen stays false, so
        // the combo box is restored.
        try {
            chosen =
                BrowseHook() ? BrowseHook()(hwnd(), computer) : Windows::BrowseForComputer(computer, hwnd());
        } catch (const Tessel::Error& error) {
            // Reported as a load that failed before it began.
            messageBox(LoadFailureText(std::wstring(), error.message()), MB_OK | MB_ICONWARNING);
        }
        if (!chosen) {
            restoreComputerNameComboBox();
            updateControls();
            return;
        }
        text = computer;
        browsed = true;
    }
    // "This Computer" becomes the empty name, which loadServices treats as the local machine.
    const std::wstring computer = text == ThisComputer ? std::wstring() : text;
    const bool loaded = loadServices(computer);
    // Cancel can close the dialog during the load; after that no control is touched.
    if (closed())
        return;
    if (!loaded)
        restoreComputerNameComboBox();
    updateControls();
    // After a browsed computer fails, the restored selection is loaded again when the timer fires,
    // or at once if SetTimer fails; that second call has browsed false, so it sets no further
    // timer.
    if (!loaded && browsed && SetTimer(hwnd(), LoadTimerId, ReloadDelayMs, nullptr) == 0) {
        LAST_ERROR_FAILURE()
            .report(L"SetTimer failed!")
            .trace(L"AddServicesDialog::onComputerNameComboBoxSelection: %s.\n");
        onComputerNameComboBoxSelection();
    }
}

bool AddServicesDialog::listServices(const std::wstring& computer, Windows::ServiceInfoList& listed)
{
    // Owns its computer name: a cancelled wait leaves the worker listing on its own.
    auto list = [computer] {
        Windows::ServiceInfoList services;
        CONVERT_EXCEPTIONS(Windows::listServices(services, computer));
        return services;
    };
    // Cancel ends the wait for the user at once, however long the computer takes to answer.
    auto outcome = Windows::RunOnWorkerAndWait(ListingWorker, list, _cancelled.get());
    // An abandoned wait returns false with listed untouched.
    if (outcome.wait == Windows::WorkerWait::Cancelled)
        return false;
    // Any other outcome runs the listing on this thread, so its errors still reach the catch in
    // loadServices.
    listed = outcome.wait == Windows::WorkerWait::Finished ? std::move(*outcome.value) : list();
    return true;
}

void AddServicesDialog::onCancel()
{
    // Set before the dialog closes, so a wait in progress ends at once.
    SetEvent(_cancelled.get());
    Dialog::onCancel();
}

bool AddServicesDialog::loadServices(const std::wstring& computer)
{
    showBusy(true, computer);
    Windows::ServiceInfoList listed;
    try {
        // A cancelled wait returns without hiding the busy view.
        if (!listServices(computer, listed))
            return false;
    } catch (const Tessel::Error& error) {
        TRACE(L"AddServicesDialog::loadServices: Unable to list the services of [%s]: [%s]\n",
              computer.c_str(), error.message().c_str());
        // The message and the restored view only appear while the dialog is still open.
        if (!closed()) {
            messageBox(LoadFailureText(computer, error.message()), MB_OK | MB_ICONWARNING);
            showBusy(false, computer);
        }
        return false;
    }
    if (closed())
        return false;

    _services.clear();
    // Keeps only services that _existing does not hold for this computer; rows are added in
    // _services order, so row i is _services[i], which updateInfoText and validate rely on.
    TakeUnmanagedServices(listed, _services, _existing, computer);
    SortByDisplayName(_services);
    _servicesCheckList.resetContent();
    for (const auto& service : _services)
        _servicesCheckList.addString(service->displayName);
    // Set only after a successful load, so restoreComputerNameComboBox and validate use the
    // computer whose services are listed.
    _computerName = computer;
    showComputerInComboBox(computer);
    showBusy(false, computer);
    return true;
}

// New names go right after "This Computer", so they are listed newest first and "<Browse...>" stays last.
void AddServicesDialog::showComputerInComboBox(const std::wstring& computer)
{
    if (computer.empty()) {
        _computerNameComboBox.setCurrentSelection(0);
        return;
    }
    int index = _computerNameComboBox.findStringExact(computer);
    // Loading "A" then "B" gives the order This Computer, B, A, <Browse...>.
    if (index == CB_ERR)
        index = _computerNameComboBox.insertString(1, computer);
    _computerNameComboBox.setCurrentSelection(index);
}

void AddServicesDialog::showBusy(bool busy, const std::wstring& computer)
{
    // While busy the computer choice, load and OK are disabled and the list is hidden behind the
    // animation.
    _computerNameComboBox.enable(!busy);
    _loadButton.enable(!busy);
    _okButton.enable(!busy);
    _servicesCheckList.show(!busy);
    _infoStatic.show(!busy);
    _clearSelectionButton.show(!busy);
    if (!busy) {
        if (!Animate_Stop(_animation.hwnd()))
            Tessel::ReportCheck(L"**** ASSERT FAILED ****", VANTREL_WFILE, __LINE__, L"_animation.Stop()");
        _animation.show(false);
        _busyMessageStatic.show(false);
        return;
    }
    if (!Animate_Play(_animation.hwnd(), 0, -1, -1))
        Tessel::ReportCheck(L"**** ASSERT FAILED ****", VANTREL_WFILE, __LINE__,
                            L"_animation.Play(0, -1, -1)");
    _animation.show(true);
    _busyMessageStatic.setText(computer.empty() ? std::wstring(L"Loading services...")
                                                : L"Loading services from \"" + computer + L"\"...");
    _busyMessageStatic.show(true);
    // Pumps messages for _busyPauseMs in 50 ms steps before the listing starts, so timers and
    // Cancel are handled meanwhile; skipped for the immediate load in toUI.
    if (!_suppressBusyPause)
        Windows::PumpingSleep(_busyPauseMs, BusyPauseStepMs);
}

void AddServicesDialog::updateControls()
{
    // Load needs a computer name; Clear and OK need at least one checked service.
    _loadButton.enable(!_computerNameComboBox.text().empty());
    const bool anyChecked = _servicesCheckList.anyChecked();
    _clearSelectionButton.enable(anyChecked);
    _okButton.enable(anyChecked);
    updateInfoText();
}

void AddServicesDialog::updateInfoText()
{
    std::vector<std::wstring> names;
    // Rows beyond _services are skipped rather than indexed.
    for (int index : _servicesCheckList.checkedIndices()) {
        if (static_cast<size_t>(index) < _services.size())
            names.push_back(_services[static_cast<size_t>(index)]->displayName);
    }
    _infoStatic.setText(
        Windows::ShownText(SelectionInfoText(static_cast<size_t>(_servicesCheckList.count()), names)));
}

void AddServicesDialog::onClearSelection()
{
    _servicesCheckList.uncheckAll();
    updateControls();
}

bool AddServicesDialog::validate()
{
    // Rebuilt on each validation; every entry takes the computer of the last successful load, not
    // the combo box text.
    _selected.clear();
    for (int index : _servicesCheckList.checkedIndices()) {
        if (index >= static_cast<int>(_services.size())) {
            Tessel::ReportCheck(L"**** ASSERT FAILED ****", VANTREL_WFILE, __LINE__,
                                L"items[i] < (int) _services.size()");
            continue;
        }
        const Windows::ServiceInfo& service = *_services[static_cast<size_t>(index)];
        _selected.emplace_back(service.name, service.displayName, _computerName);
    }
    // With nothing checked a balloon explains why and the list gets the focus, and validate
    // returns false.
    if (!_selected.empty())
        return true;
    showBalloon(IDC_ADD_SERVICES_CHECK_LIST, L"No Services Selected",
                L"Please specify at least one service to be added.", IDI_WARNING, WarningTimeoutMs);
    _servicesCheckList.setFocus();
    return false;
}

bool AddServicesDialog::onHelp(const HELPINFO& info)
{
    HWND control = static_cast<HWND>(info.hItemHandle);
    HWND combo = _computerNameComboBox.hwnd();
    // The combo box's child windows, such as its edit field, count as the combo box.
    if (control == combo || (combo && IsChild(combo, control)))
        showBalloon(combo, L"Computer Name",
                    std::wstring(L"Enter or choose the name of the computer from which you would like to add "
                                 L"services.\n\nSelect the \"") +
                        Browse + L"\" entry to browse your network.",
                    IDI_INFORMATION, HelpTimeoutMs);
    else if (info.iCtrlId == IDB_ADD_SERVICES_LOAD)
        showBalloon(IDB_ADD_SERVICES_LOAD, L"Load/Refresh Services",
                    L"Click this button to load all the services from the currently selected\ncomputer.",
                    IDI_INFORMATION, HelpTimeoutMs);
    else if (info.iCtrlId == IDB_ADD_SERVICES_CLEAR_SELECTION)
        showBalloon(IDB_ADD_SERVICES_CLEAR_SELECTION, L"Un-check All Services",
                    L"Click this button to un-check all the currently checked services.\n", IDI_INFORMATION,
                    HelpTimeoutMs);
    // True for every control, including those with no balloon.
    return true;
}

int AddServicesDialog::messageBox(const std::wstring& text, UINT type)
{
    // The hook gets the same owner, text, caption and type as MessageBoxW would.
    if (MessageBoxHook())
        return MessageBoxHook()(hwnd(), text, Caption, type);
    return MessageBoxW(hwnd(), text.c_str(), Caption, type);
}

} // namespace Vantrel
