// The two calls of the system's variable-size queries: the first asks for the size, the second fills a
// buffer of that size. When the answer grew in between, the second call finds the buffer short again and
// the pair is made again, a few times, before the error is given up on.
#pragma once

#include <windows.h>

#include <cstdlib>
#include <functional>
#include <memory>

namespace Windows {

struct CHeapDeleter {
    void operator()(void* p) const { std::free(p); }
};
// A buffer from the C heap.
using HeapBuffer = std::unique_ptr<BYTE, CHeapDeleter>;

// One call of a query: fills `buffer` (null on the first call) of `bytes` bytes and returns ERROR_SUCCESS,
// or returns its error code; when the buffer is too small, `needed` is set to the bytes it wants.
using BufferQueryCall = std::function<DWORD(BYTE* buffer, DWORD bytes, DWORD& needed)>;

struct BufferQuery {
    // The answer, followed by a zero wchar_t so that a text answer is always terminated. Null when a call
    // failed, or when the first call asked for no room: then nothing else has been called since it, and
    // the thread's last error is still that call's.
    HeapBuffer data;
    DWORD size = 0; // bytes the first call asked for
    DWORD error = ERROR_SUCCESS;
    bool sizingFailed = false; // the error is the first call's
};

// The pair is made at most this many times.
constexpr int BufferQueryAttempts = 4;

// `grewTrace`, when given, is traced each time the pair is made again.
BufferQuery QueryIntoBuffer(const BufferQueryCall& call, const wchar_t* grewTrace = nullptr);

// The error code of a call that returns a BOOL and leaves its error in GetLastError.
inline DWORD LastErrorOf(BOOL succeeded)
{
    return succeeded ? ERROR_SUCCESS : ::GetLastError();
}

} // namespace Windows
