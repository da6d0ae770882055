#include "app/VantrelApp.h"

namespace {
// The one application object; its constructor installs the last-resort handlers and starts tracing.
Vantrel::App theApp;
} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand)
{
    return Windows::Application::Main(instance, showCommand);
}
