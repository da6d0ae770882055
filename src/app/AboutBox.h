// The About box: the product line made from the program's version resource, and the dialog that shows it
// with the maker's web address as a link.
#pragma once

#include <windows.h>

#include <string>

namespace Windows {
class FileVersion;
}

namespace Vantrel {

struct AboutInfo {
    std::wstring productLine;
    std::wstring legalNotice;
    std::wstring productWebSite;
    std::wstring companyWebSite;
};

// The compilation date as the compiler's date macro writes it: "Mmm dd yyyy", the day padded with a blank.
const wchar_t* BuildDate();

// The four numbers of a "FileVersion" value written as "%d, %d, %d, %d"; false when it holds fewer.
bool ParseFileVersion(const std::wstring& text, int numbers[4]);

// The About data from a version resource, or from none (null: it could not be read). The product line is
// the product name (the application's title when null), " Version a.b.c.d" and the build date.
AboutInfo ComposeAboutInfo(const Windows::FileVersion* version, const wchar_t* productName);
// The same from the program's own file.
AboutInfo ReadAboutInfo(const wchar_t* productName);

// Shows the About box (dialog 130) modally: the product line, the legal notice below it, and the company's
// web address as a link when there is one.
void ShowAboutBox(HWND owner, const AboutInfo& info);

} // namespace Vantrel
