/*
 * Keeps one process-wide name in a function-local static and puts it in place of each "%APP" in a
 * text. ExpandAppName reads the name at every call, so it always uses the name set most recently.
 */
#include "foundation/AppName.h"

namespace Windows {

namespace {
std::wstring& Name()
{
    static std::wstring name;
    return name;
}
} // namespace

void SetApplicationName(const std::wstring& name)
{
    Name() = name;
}

const std::wstring& GetApplicationName()
{
    return Name();
}

std::wstring ExpandAppName(const std::wstring& text)
{
    static const std::wstring marker = L"%APP";
    std::wstring result;
    result.reserve(text.size() + 16);
    size_t start = 0;
    // The scan moves past each inserted name, so "%APP1%APP" with the name "X" gives "X1X", and a
    // name that contains "%APP" is not expanded again.
    for (size_t at; (at = text.find(marker, start)) != std::wstring::npos; start = at + marker.size())
        result.append(text, start, at - start).append(Name());
    return result.append(text, start, std::wstring::npos);
}

} // namespace Windows
