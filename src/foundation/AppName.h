// The process-wide application name that replaces "%APP" in every user-visible text.
#pragma once

#include <string>

namespace Windows {

void SetApplicationName(const std::wstring& name);
const std::wstring& GetApplicationName();
std::wstring ExpandAppName(const std::wstring& text);

} // namespace Windows
