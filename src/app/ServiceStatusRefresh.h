// The status refresh behind the tray menu: every managed service read in one pass, off the user-interface
// thread, with one SCM connection per computer and no more than one attempt on a computer that cannot be
// reached.
#pragma once

#include "app/VantrelWindow.h"
#include "foundation/Error.h"

namespace Vantrel {

// What the worker of a refresh gets; it lives in the waiting caller's frame.
struct StatusRefreshContext {
    Window* window;
    Window::ServiceStatusMap* statuses;
    Window::ServiceErrorMap* errors;
};

// The worker's procedure: the window's getAllServiceStatus with the context's maps. 0, or -1 when the
// pass was ended by an exception.
unsigned GetAllStatusAsyncThreadProc(void* context);

// The beginning of the system's text for RPC_S_SERVER_UNAVAILABLE.
extern const wchar_t* const ServerUnavailableText;
// Whether an Error says that the computer cannot be reached: its code is RPC_S_SERVER_UNAVAILABLE, or its
// message holds the English text (ignoring the case of A to Z).
bool IsServerUnavailableError(const Tessel::Error& error);

} // namespace Vantrel
