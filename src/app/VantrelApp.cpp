#include "app/VantrelApp.h"

#include "app/StartupReport.h"
#include "common/LogTrace.h"
#include "foundation/AppName.h"
#include "foundation/Trace.h"
#include "windows/runtime/MessagePump.h"
#include "windows/system/Registry.h"

#include <clocale>

namespace Vantrel {

App::App() : Windows::Application(L"Vantrel")
{
    Windows::SetApplicationName(name());
    LogTrace::SetEnvironment({Windows::WaitForObject, WriteStartupReport});
    LogTrace::StartApplicationLogging(name(), L"Vantrel.txt", 5000);
    std::setlocale(LC_ALL, "");
}

bool App::initialize()
{
    // The common controls are initialised by the first dialog (Windows::DialogWindow::EnsureCommonControls):
    // nothing before the icon needs them, and their library then loads only when a dialog opens.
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
