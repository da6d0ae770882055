// Owns the COM initialisation of the current thread for the life of an operation.
#pragma once

#include <windows.h>
#include <objbase.h>

namespace OLE {

// Initialises COM on construction and undoes exactly what it did on destruction. A failed initialisation
// does not stop the caller: its calls then run in the thread's existing apartment.
class Sentry {
public:
    explicit Sentry(DWORD model = COINIT_MULTITHREADED);
    Sentry(const Sentry&) = delete;
    Sentry& operator=(const Sentry&) = delete;
    ~Sentry();

    // S_OK, S_FALSE or the failure of CoInitializeEx.
    HRESULT result() const { return _result; }

private:
    HRESULT _result;
    int _initializations = 0;
};

} // namespace OLE
