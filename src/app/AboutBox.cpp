#include "app/AboutBox.h"

#include "foundation/AppName.h"
#include "foundation/Trace.h"
#include "resource_about.h"
#include "windows/system/FileVersion.h"
#include "windows/ui/MessageDialog.h"

#include <cwchar>

namespace Vantrel {

const wchar_t* BuildDate()
{
    // Static, so the returned pointer stays valid after the call.
    static const wchar_t date[] = VANTREL_WIDEN(__DATE__);
    return date;
}

bool ParseFileVersion(const std::wstring& text, int numbers[4])
{
    return swscanf(text.c_str(), L"%d, %d, %d, %d", &numbers[0], &numbers[1], &numbers[2], &numbers[3]) == 4;
}

AboutInfo ComposeAboutInfo(const Windows::FileVersion* version, const wchar_t* productName)
{
    AboutInfo info;
    info.productLine = productName ? productName : Windows::GetApplicationName();
    const std::wstring dateSuffix = std::wstring(L" (") + BuildDate() + L")";
    // Without version data the other fields stay empty and the line is just the name with the date
    // suffix.
    if (!version || !version->isOpen()) {
        REPORT_FAILURE(L"false");
        info.productLine += dateSuffix;
        return info;
    }
    // An empty argument and an empty application name fall back to the resource's ProductName.
    if (info.productLine.empty())
        info.productLine = version->getString(L"ProductName");
    int numbers[4] = {0, 0, 0, 0};
    // A version that does not parse leaves the version part out of the line.
    if (ParseFileVersion(version->getString(L"FileVersion"), numbers))
        info.productLine +=
            Tessel::FormatString(L" Version %d.%d.%d.%d", numbers[0], numbers[1], numbers[2], numbers[3]);
    else
        REPORT_FAILURE(L"false");
    info.productLine += dateSuffix;
    info.legalNotice = version->getString(L"LegalCopyright");
    info.companyWebSite = version->getString(L"CompanyWebSite");
    info.productWebSite = version->getString(L"ProductWebSite");
    return info;
}

AboutInfo ReadAboutInfo(const wchar_t* productName)
{
    Windows::FileVersion version;
    version.Open();
    return ComposeAboutInfo(&version, productName);
}

void ShowAboutBox(HWND owner, const AboutInfo& info)
{
    std::wstring productLine = info.productLine;
    // The notice goes two lines below the product line, so one control shows both.
    if (!info.legalNotice.empty())
        productLine += L"\n\n" + info.legalNotice;

    Windows::MessageDialog dialog(IDD_ABOUTBOX, owner);
    dialog.setCaption(Windows::ExpandAppName(L"About %APP"));
    Windows::MessageDialog::Entry product;
    product.id = IDC_ABOUT_PRODUCT;
    product.text = productLine;
    dialog.addEntry(product);
    // The link appears only when the company address is set; productWebSite is never shown here.
    if (!info.companyWebSite.empty()) {
        Windows::MessageDialog::Entry link;
        link.id = IDC_ABOUT_WEBSITE;
        link.text = info.companyWebSite;
        link.hyperLink = true;
        link.target = info.companyWebSite;
        dialog.addEntry(link);
    }
    dialog.doModal();
}

} // namespace Vantrel
