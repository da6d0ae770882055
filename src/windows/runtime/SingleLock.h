// A scoped lock on a kernel mutex or event, optionally taken with the message-pumping wait.
#pragma once

#include <windows.h>

namespace Windows {

class SingleLock {
public:
    SingleLock(HANDLE object, bool lockNow, bool pump);
    SingleLock(const SingleLock&) = delete;
    SingleLock& operator=(const SingleLock&) = delete;
    ~SingleLock();

    bool lock(DWORD maxWaitMs = INFINITE);
    void unlock();
    bool isLocked() const { return _locked; }

private:
    HANDLE _object;
    bool _locked = false;
    bool _pump;
};

} // namespace Windows
