#include "app/VantrelApp.h"

#include "common/LogTrace.h"
#include "foundation/AppName.h"
#include "foundation/Trace.h"
#include "windows/Registry.h"

#include <clocale>
#include <commctrl.h>

namespace Vantrel {

App::App() : Windows::Application(L"Vantrel")
{
    Windows::SetApplicationName(name());
    LogTrace::StartApplicationLogging(name(), L"Vantrel.txt", 5000);
    std::setlocale(LC_ALL, "");
}

bool App::initialize()
{
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES | ICC_LINK_CLASS};
    InitCommonControlsEx(&controls);
    setRegistryKey(L"Quillmere");
    Windows::Profile::setRegistryKey(L"Quillmere", name());
    {
        Windows::RegKeySentry key(Windows::Profile::getAppRegistryKey());
        HKEY hKey = key.get();
        // clang-format off
        ASSERT(hKey != NULL);
        // clang-format on
    }
    return _controller.start();
}

} // namespace Vantrel
