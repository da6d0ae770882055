// Choosing a computer of the network with the shell's folder browser.
#pragma once

#include <windows.h>

#include <string>

namespace Windows {

// Shows the folder browser rooted at the Network folder, titled "Please select a computer" and restricted
// to computers. True with the chosen computer's display name in `computer`; false when the user cancels.
// Throws Tessel::Error when the shell cannot provide the Network folder.
bool BrowseForComputer(std::wstring& computer, HWND owner);

} // namespace Windows
