// Copies of the program launched at the same moment take turns at looking for a running copy and making
// their window; without the turns each would find no window and all would start.
#pragma once

#include "foundation/Sentries.h"

#include <string>

namespace Vantrel {

class StartupTurn {
public:
    // Waits for the turn of this desktop (a copy finds a running one by its window, in its own desktop
    // only). After `maxWaitMs` the copy goes on without it, so a copy stuck in its start-up cannot hold
    // the others back for ever.
    explicit StartupTurn(DWORD maxWaitMs);
    ~StartupTurn();
    StartupTurn(const StartupTurn&) = delete;
    StartupTurn& operator=(const StartupTurn&) = delete;

    bool held() const { return _held; }
    // Lets the next copy look, once this one's window exists (or it has handed over and ends).
    void release();

    // The mutex's name for the calling thread's desktop.
    static std::wstring MutexName();

private:
    Windows::HandleSentry _mutex;
    bool _held = false;
};

} // namespace Vantrel
