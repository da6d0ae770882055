#include "app/LogonTask.h"

#include "foundation/AppName.h"
#include "windows/system/WindowsTask.h"

namespace Vantrel {

std::wstring LogonTaskName()
{
    return Windows::ExpandAppName(L"%APP - Start when '") + Windows::GetCurrentUserPlainName() + L"' logs on";
}

} // namespace Vantrel
