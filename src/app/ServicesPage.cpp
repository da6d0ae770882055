/*
 * Shows the selected group's services as list rows and turns each button into one of the
 * window-free edits, while keeping a working copy of the configuration and of that group.
 * loadConfiguration fills the copy and finds or creates the group, either before or after the
 * dialog exists. onInitDialog subclasses the controls, connects the buttons and columns, then
 * fills the rows. Each edit changes `_group.services` first and then rebuilds the rows from it, so
 * row i shows entry i, and then restores a selection and re-enables the buttons.
 * storeConfiguration writes the group back into the copy and hands the groups and the selected
 * group's name to the target.
 */
#include "app/ServicesPage.h"

#include "app/AddServicesDialog.h"
#include "app/ConfigureDialog.h"
#include "foundation/ShownText.h"
#include "foundation/Trace.h"
#include "resource_dialogs.h"
#include "windows/ui/Dpi.h"

namespace Vantrel {

std::unique_ptr<ConfigurePage> CreateServicesPage()
{
    return std::make_unique<ServicesPage>();
}

namespace {

// One entry per button, keyed by control id: its tooltip is added in onInitDialog, and its help
// title and text are shown by onHelp.
struct ButtonText {
    int id;
    const wchar_t* toolTip;
    const wchar_t* helpTitle;
    const wchar_t* helpText;
};

// onHelp looks up controls only in this table, so a control without an entry here gets no help.
const ButtonText Buttons[] = {
    {IDB_CONFIGURE_SERVICES_ADD, L"Click to add services to the list.", L"Add Services",
     L"Click this button to add new services from this or any computer on your network."},
    {IDB_CONFIGURE_SERVICES_REMOVE, L"Click to remove the selected service(s) from the list.",
     L"Remove Selected Service(s)", L"Click this button to remove the selected services from the list."},
    {IDB_CONFIGURE_SERVICES_MOVE_UP, L"Click to move the selected service(s) closer to the top of the list.",
     L"Move Selected Service(s) Up",
     L"Click this button to move the selected services closer to the top\nof the list."},
    {IDB_CONFIGURE_SERVICES_MOVE_DOWN,
     L"Click to move the selected service(s) closer to the bottom of the list.",
     L"Move Selected Service(s) Down",
     L"Click this button to move the selected services closer to the bottom\nof the list."},
    {IDB_CONFIGURE_SERVICES_REMOVE_ALL, L"Click to remove all the services from the list.",
     L"Remove All Services", L"Click this button to remove all the services from the list."},
};

// Pixel widths before DPI scaling; onInitDialog scales them with the window's DPI, for example 225
// becomes 450 at 192 DPI.
const int NameColumnWidth = 225;
const int ComputerColumnWidth = 100;

// A window that does not draw for a scope and is repainted once at its end.
class RedrawOffSentry {
public:
    // Redraw is switched off as soon as the sentry is built, so every change made in the enclosing
    // scope is drawn at once at its end.
    explicit RedrawOffSentry(HWND window) : _window(window) { SendMessageW(_window, WM_SETREDRAW, FALSE, 0); }
    RedrawOffSentry(const RedrawOffSentry&) = delete;
    RedrawOffSentry& operator=(const RedrawOffSentry&) = delete;
    // Turning redraw back on does not repaint by itself, so the whole client area is invalidated
    // and erased to show the rows changed while drawing was off.
    ~RedrawOffSentry()
    {
        SendMessageW(_window, WM_SETREDRAW, TRUE, 0);
        InvalidateRect(_window, nullptr, TRUE);
    }

private:
    HWND _window;
};

} // namespace

ServicesPage::ServicesPage() : ConfigurePage(IDD_CONFIGURE_SERVICES) {}

bool ServicesPage::onInitDialog()
{
    // The controls are subclassed before their signals are connected and before refreshControls
    // fills the list, which needs the list control attached.
    ASSERT(_addButton.subclassDlgItem(IDB_CONFIGURE_SERVICES_ADD, this));
    ASSERT(_removeButton.subclassDlgItem(IDB_CONFIGURE_SERVICES_REMOVE, this));
    ASSERT(_moveUpButton.subclassDlgItem(IDB_CONFIGURE_SERVICES_MOVE_UP, this));
    ASSERT(_moveDownButton.subclassDlgItem(IDB_CONFIGURE_SERVICES_MOVE_DOWN, this));
    ASSERT(_removeAllButton.subclassDlgItem(IDB_CONFIGURE_SERVICES_REMOVE_ALL, this));
    ASSERT(_servicesListWindow.subclassDlgItem(IDC_CONFIGURE_SERVICES_LIST, this));
    _addButton.clickSignal.connect(sigc::mem_fun(*this, &ServicesPage::onAdd));
    _removeButton.clickSignal.connect(sigc::mem_fun(*this, &ServicesPage::onRemove));
    _moveUpButton.clickSignal.connect(sigc::mem_fun(*this, &ServicesPage::onMoveUp));
    _moveDownButton.clickSignal.connect(sigc::mem_fun(*this, &ServicesPage::onMoveDown));
    _removeAllButton.clickSignal.connect(sigc::mem_fun(*this, &ServicesPage::onRemoveAll));
    // Every change of an item's state, including selection changes by mouse or keyboard,
    // re-evaluates which buttons apply.
    _servicesListWindow.itemStateChangedSignal.connect([this](const NMLISTVIEW&) { updateControls(); });
    for (const ButtonText& button : Buttons)
        addToolTip(button.id, button.toolTip);

    // Full-row select lets a click in the Computer column select the row too.
    _servicesListWindow.setExtendedStyle(LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    _servicesListWindow.showSelectionAlways(true);
    // The widths are for 96 DPI; the list's font grows with the display's.
    const UINT dpi = Windows::WindowDpi(hwnd());
    _servicesListWindow.insertColumn(0, L"Name", LVCFMT_LEFT, Windows::ScaleForDpi(NameColumnWidth, dpi));
    _servicesListWindow.insertColumn(1, L"Computer", LVCFMT_LEFT,
                                     Windows::ScaleForDpi(ComputerColumnWidth, dpi));
    _servicesListWindow.fillLastColumn();
    _servicesListWindow.setEmptyText(
        L"No services have been selected.\n\nPlease click the \"Add..\" button to "
        L"add one or more\nservices to be managed.");
    // Fills the rows from the group that loadConfiguration stored, possibly before the window
    // existed; updateControls then sets the buttons for a list with nothing selected.
    refreshControls();
    updateControls();
    return true;
}

// The whole configuration is copied, so storeConfiguration can hand back every group, not only the
// one edited here.
void ServicesPage::loadConfiguration(const Configuration& configuration)
{
    _configuration = configuration;
    // With no group of that name (no groups at all), services added here create the selected group.
    if (!_configuration.findSelectedGroup(_group)) {
        _group = ServiceGroup();
        _group.name = _configuration.selectedGroup();
    }
    showValuesIfCreated();
}

void ServicesPage::refreshControls()
{
    // A visible list that repaints after every row takes minutes for thousands of services.
    RedrawOffSentry quiet(_servicesListWindow.hwnd());
    // Rows are rebuilt from scratch, which drops the list's selection; callers that need one
    // select rows again afterwards.
    _servicesListWindow.deleteAllItems();
    for (size_t i = 0; i < _group.services.size(); ++i) {
        const ServiceSpecification& service = _group.services[i];
        // Each entry is inserted at its own index, and the Computer text goes into the row that
        // insertItem returned.
        const int row =
            _servicesListWindow.insertItem(static_cast<int>(i), Windows::ShownText(service.displayName));
        _servicesListWindow.setItemText(row, 1, Windows::ShownText(service.machine));
    }
}

void ServicesPage::updateControls()
{
    // For example, rows {0, 1} selected out of 5 disable Move up and keep Remove, Move down and
    // Remove all enabled.
    const ServiceListButtons buttons =
        EnabledServiceListButtons(_servicesListWindow.selectedIndices(), _servicesListWindow.count());
    _removeButton.enable(buttons.remove);
    _moveUpButton.enable(buttons.moveUp);
    _moveDownButton.enable(buttons.moveDown);
    _removeAllButton.enable(buttons.removeAll);
}

bool ServicesPage::readControls(bool showMessages)
{
    // Only an empty list fails; no other check is made on the rows.
    if (!_servicesListWindow.isEmpty())
        return true;
    if (showMessages)
        warn(IDC_CONFIGURE_SERVICES_LIST, L"No Services Specified",
             L"Please click the \"Add...\" button and add at least one service to be managed.\n",
             IDB_CONFIGURE_SERVICES_ADD);
    return false;
}

bool ServicesPage::storeConfiguration(Configuration& target, bool validate)
{
    // A page that was never created still holds what it was loaded with.
    if (isCreated() && !readControls(validate))
        return false;
    // Only the group list and the selected group's name are written into `target`; its other
    // settings are left as they were.
    _configuration.setGroup(_group);
    target.groups() = _configuration.groups();
    target.selectedGroup() = _configuration.selectedGroup();
    return true;
}

bool ServicesPage::editableSelection(std::vector<int>& selection)
{
    // The selection is returned to the caller even when this reports false.
    selection = _servicesListWindow.selectedIndices();
    switch (CheckSelection(selection, _group.services.size())) {
    // The buttons are disabled with nothing selected, so reaching an edit with an empty or stale
    // selection is reported as a failure and beeps instead of editing.
    case SelectionProblem::Empty:
        REPORT_FAILURE(L"No item selected!");
        MessageBeep(MB_ICONINFORMATION);
        return false;
    case SelectionProblem::OutOfRange:
        REPORT_FAILURE(L"List selection is out of range!");
        MessageBeep(MB_ICONINFORMATION);
        return false;
    case SelectionProblem::None:
        break;
    }
    return true;
}

void ServicesPage::onRemove()
{
    std::vector<int> selection;
    if (!editableSelection(selection))
        return;
    // Example: removing rows {2, 3} of 5 leaves 3 entries, so `next` is 2, the new last row, and
    // is selected after the rebuild.
    const int next = RemoveServices(_group.services, selection);
    refreshControls();
    if (next >= 0)
        _servicesListWindow.selectItem(next);
    updateControls();
}

void ServicesPage::showMovedRows(const std::vector<int>& selection)
{
    refreshControls();
    // Selecting must follow refreshControls, because the rebuild clears whatever selection the
    // list had.
    _servicesListWindow.selectItems(selection);
    updateControls();
}

void ServicesPage::onMoveUp()
{
    std::vector<int> selection, moved;
    // When the check fails or nothing can move, the entries, rows and selection are left exactly
    // as they were.
    if (editableSelection(selection) && MoveServicesUp(_group.services, selection, moved))
        showMovedRows(moved);
}

void ServicesPage::onMoveDown()
{
    std::vector<int> selection, moved;
    if (editableSelection(selection) && MoveServicesDown(_group.services, selection, moved))
        showMovedRows(moved);
}

void ServicesPage::onRemoveAll()
{
    // No selection check is needed: everything is cleared, and clearing the rows directly is
    // enough because nothing is left to show.
    _group.services.clear();
    _servicesListWindow.deleteAllItems();
    updateControls();
}

void ServicesPage::onAdd()
{
    // One Add Services dialog at a time: a second one would run inside the first one's message loop.
    if (_adding)
        return;
    // `done` resets the flag however the function is left, including by an exception from the
    // dialog.
    _adding = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{_adding};
    AddServicesDialog dialog(hwnd());
    ServiceList added;
    // The dialog receives the current entries; the group changes only when edit reports true.
    if (dialog.edit(added, _group.services))
        addServices(added);
}

void ServicesPage::addServices(const ServiceList& added)
{
    // The new entries go after the existing ones, so `rows` are the last rows of the rebuilt list
    // and only they are selected.
    const std::vector<int> rows = AppendServices(_group.services, added);
    refreshControls();
    _servicesListWindow.selectItems(rows);
    updateControls();
}

bool ServicesPage::onHelp(const HELPINFO& info)
{
    // Returns true only for a control in the table; the list and every other control return false.
    for (const ButtonText& button : Buttons) {
        if (info.iCtrlId == button.id) {
            explain(item(button.id), button.helpTitle, button.helpText);
            return true;
        }
    }
    return false;
}

} // namespace Vantrel
