// The dialog that adds services to the managed list: it lists the services of this computer or of a
// computer typed or found on the network, leaves out those already managed, and returns one entry per
// checked service. The listing runs on a worker thread while the dialog shows its busy view and keeps
// its messages flowing.
#pragma once

#include "app/ServicesPageEdits.h"
#include "foundation/Sentries.h"
#include "windows/services/ServiceEnumeration.h"
#include "windows/ui/ButtonControl.h"
#include "windows/ui/CheckListBoxControl.h"
#include "windows/ui/ComboBoxControl.h"
#include "windows/ui/Dialog.h"
#include "windows/ui/DialogHeader.h"

#include <functional>
#include <string>

namespace Vantrel {

class AddServicesDialog : public Windows::Dialog {
public:
    static constexpr UINT_PTR LoadTimerId = 1;
    static constexpr UINT FirstLoadDelayMs = 200;
    static constexpr UINT ReloadDelayMs = 10;
    static constexpr DWORD DefaultBusyPauseMs = 1000;
    static constexpr UINT WarningTimeoutMs = 10000;
    static constexpr UINT HelpTimeoutMs = 20000;
    static const wchar_t* const ThisComputer;
    static const wchar_t* const Browse;

    // Asks the user for a computer of the network (BrowseForComputer unless replaced): true with its name,
    // false when cancelled; may throw Tessel::Error.
    using BrowseFunction = std::function<bool(HWND owner, std::wstring& computer)>;
    // Shows a message box and returns the button pressed (MessageBoxW unless replaced).
    using MessageBoxFunction =
        std::function<int(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type)>;
    // Replacements for tests; an empty function restores the system's.
    static void SetBrowseFunction(BrowseFunction function);
    static void SetMessageBoxFunction(MessageBoxFunction function);

    explicit AddServicesDialog(HWND parent = nullptr);
    ~AddServicesDialog() override;

    // Runs the dialog modally, leaving out the services of `existing`. On OK replaces `added` with an
    // entry per checked service, in list order, and returns true.
    bool edit(ServiceList& added, const ServiceList& existing);
    // The two halves of edit, for a dialog created modeless.
    void beginEdit(const ServiceList& existing);
    bool endEdit(ServiceList& added) const;

    // How long the busy view shows before a listing (messages keep flowing meanwhile).
    void setBusyPauseMs(DWORD pauseMs) { _busyPauseMs = pauseMs; }

    // Loads the computer chosen in the combo box: an item picked, a typed name, or one found by browsing.
    void onComputerNameComboBoxSelection();
    // Lists the computer's services (empty name: this computer) into the check list. False, with a message
    // box and the previous list kept, when they cannot be listed.
    bool loadServices(const std::wstring& computer);
    void showBusy(bool busy, const std::wstring& computer);
    void updateControls();
    void onClearSelection();
    // The OK check: at least one service checked.
    bool validate() override;
    // Starts the first load shortly after the dialog is shown.
    void toUI() override;

    // The computer whose services are shown (empty for this computer).
    const std::wstring& shownComputer() const { return _computerName; }
    const Windows::ServiceInfoList& services() const { return _services; }
    Windows::CheckListBoxControl& checkList() { return _servicesCheckList; }
    Windows::ComboBoxControl& computerNameComboBox() { return _computerNameComboBox; }
    const Windows::DialogHeader& header() const { return _header; }

protected:
    bool onInitDialog() override;
    void onTimer(UINT_PTR timerId) override;
    bool onHelp(const HELPINFO& info) override;
    void onCancel() override;

private:
    // Cancel or the window's end during a load (messages flow meanwhile).
    bool closed() const { return hwnd() == nullptr || hasEnded(); }
    // What the user chose in the combo box; "This Computer" for an empty edit field.
    std::wstring chosenComputerText();
    // Shows the computer whose services are listed again in the combo box.
    void restoreComputerNameComboBox();
    // Lists on a worker thread while this thread dispatches messages; throws what the listing threw. False
    // when the user cancelled meanwhile: the wait ends at once and the worker's result is dropped.
    bool listServices(const std::wstring& computer, Windows::ServiceInfoList& listed);
    void showComputerInComboBox(const std::wstring& computer);
    void updateInfoText();
    int messageBox(const std::wstring& text, UINT type);

    Windows::HandleSentry _cancelled{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    Windows::ComboBoxControl _computerNameComboBox;
    Windows::ButtonControl _loadButton;
    Windows::ButtonControl _clearSelectionButton;
    Windows::ButtonControl _okButton;
    Windows::CheckListBoxControl _servicesCheckList;
    Windows::DialogControl _infoStatic;
    Windows::DialogControl _animation;
    Windows::DialogControl _busyMessageStatic;
    Windows::DialogHeader _header;
    Windows::IconSentry _loadIcon;

    std::wstring _computerName;
    Windows::ServiceInfoList _services;
    ServiceList _existing;
    ServiceList _selected;
    bool _suppressBusyPause = false;
    DWORD _busyPauseMs = DefaultBusyPauseMs;
};

} // namespace Vantrel
