/*
 * Runs the size-then-fill pair of a variable-size query until the fill succeeds or the attempts
 * run out. It returns either the filled buffer or a BufferQuery that carries the failing call's
 * code, and it marks whether that code came from the sizing call.
 */
#include "foundation/BufferQuery.h"

#include "foundation/Error.h"
#include "foundation/Trace.h"

namespace Windows {

namespace {

bool IsShortOfRoom(DWORD code)
{
    return code == ERROR_INSUFFICIENT_BUFFER || code == ERROR_MORE_DATA;
}

BufferQuery Failed(DWORD code, bool sizing)
{
    BufferQuery query;
    query.error = code;
    query.sizingFailed = sizing;
    return query;
}

} // namespace

BufferQuery QueryIntoBuffer(const BufferQueryCall& call, const wchar_t* grewTrace)
{
    for (int attempt = 1;; ++attempt) {
        DWORD needed = 0;
        DWORD code = call(nullptr, 0, needed);
        // A first call that neither succeeds nor reports a shortage of room ends the query, with
        // sizingFailed set.
        if (code != ERROR_SUCCESS && !IsShortOfRoom(code))
            return Failed(code, true);
        BufferQuery query;
        if (needed == 0)
            return query;
        query.size = needed;
        // calloc zeroes the sizeof(wchar_t) extra bytes, which terminate a text answer.
        query.data.reset(static_cast<BYTE*>(std::calloc(static_cast<size_t>(needed) + sizeof(wchar_t), 1)));
        if (!query.data) {
            REPORT_FAILURE(L"Failed to allocate memory!");
            throw Tessel::Error(L"Unable to allocate memory");
        }
        code = call(query.data.get(), needed, needed);
        if (code == ERROR_SUCCESS)
            return query;
        // Only a shortage of room repeats the pair; on the fourth attempt even that is returned as
        // a failure, with sizingFailed false.
        if (!IsShortOfRoom(code) || attempt >= BufferQueryAttempts)
            return Failed(code, false);
        if (grewTrace)
            TRACE(L"%s", grewTrace);
    }
}

} // namespace Windows
