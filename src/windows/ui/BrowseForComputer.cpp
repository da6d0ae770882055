/*
 * Lets the user pick a network computer in the shell's folder browser. Both item-id lists are held
 * in sentries that free them with CoTaskMemFree.
 */
#include "windows/ui/BrowseForComputer.h"

#include "foundation/GetErrorMessage.h"
#include "foundation/Sentries.h"
#include "foundation/Trace.h"

#include <shlobj.h>

namespace Windows {

namespace {

struct ItemListTraits {
    static LPITEMIDLIST invalid() { return nullptr; }
    static void close(LPITEMIDLIST list) { CoTaskMemFree(list); }
};
using ItemListSentry = Sentry<LPITEMIDLIST, ItemListTraits>;

} // namespace

bool BrowseForComputer(std::wstring& computer, HWND owner)
{
    ItemListSentry network;
    const HRESULT result = SHGetSpecialFolderLocation(owner, CSIDL_NETWORK, network.put());
    // A success code that still returns no list is reported with the message for E_FAIL.
    if (FAILED(result) || !network) {
        const std::wstring reason = GetErrorMessage(static_cast<DWORD>(FAILED(result) ? result : E_FAIL));
        TRACE(L"BrowseForComputer: Failed: [%s]\n", reason.c_str());
        throw Tessel::Error(reason, true, result);
    }
    wchar_t name[MAX_PATH] = L"";
    BROWSEINFOW browse{};
    browse.hwndOwner = owner;
    browse.pidlRoot = network.get();
    browse.pszDisplayName = name;
    browse.lpszTitle = L"Please select a computer";
    browse.ulFlags = BIF_BROWSEFORCOMPUTER;
    // Null means the user cancelled; otherwise the display name was written into the name buffer.
    ItemListSentry chosen(SHBrowseForFolderW(&browse));
    if (!chosen)
        return false;
    computer = name;
    return true;
}

} // namespace Windows
