/*
 * Scoped wait on a kernel object: the constructor checks the handle and may wait at once, lock()
 * waits either with the message-pumping wait or with a plain WaitForSingleObject, and the
 * destructor undoes what lock() took.
 */
#include "windows/runtime/SingleLock.h"

#include "foundation/Trace.h"
#include "windows/runtime/MessagePump.h"

namespace Windows {

SingleLock::SingleLock(HANDLE object, bool lockNow, bool pump) : _object(object), _pump(pump)
{
    if (!object || !IsValidHandle(object)) {
        Tessel::ReportCheck(L"**** ASSERT FAILED ****", VANTREL_WFILE, __LINE__,
                            L"pObject != NULL && IsValidHandle(pObject->m_hObject)");
    }
    if (lockNow)
        lock();
}

SingleLock::~SingleLock()
{
    unlock();
}

bool SingleLock::lock(DWORD maxWaitMs)
{
    // Already held: returns true without a second wait, so repeated lock() calls are harmless.
    if (_locked)
        return true;
    if (!_object)
        return false;
    _locked =
        _pump ? WaitForObject(_object, maxWaitMs) : WaitForSingleObject(_object, maxWaitMs) == WAIT_OBJECT_0;
    return _locked;
}

void SingleLock::unlock()
{
    if (!_locked)
        return;
    // Mutexes are released; events are left as they are (the wait itself consumed an auto-reset one).
    ReleaseMutex(_object);
    _locked = false;
}

} // namespace Windows
