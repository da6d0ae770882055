// The application object: exactly one, static, constructed before the entry point runs.
#pragma once

#include "app/Controller.h"
#include "windows/runtime/Application.h"

namespace Vantrel {

class App : public Windows::Application {
public:
    App();
    bool initialize() override;

    Controller& controller() { return _controller; }

private:
    Controller _controller;
};

} // namespace Vantrel
