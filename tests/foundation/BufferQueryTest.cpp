// The two-call query against a fake query whose answer changes size from one call to the next.
#include "foundation/BufferQuery.h"

#include "tests/support/TraceCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using Windows::BufferQuery;
using Windows::QueryIntoBuffer;

namespace {

// Call i sees an answer of sizes[i] bytes (the last size from then on), filled with 'x', and fails with
// `failure` when i is `failingCall`. Some queries answer a call without a buffer with success and the size.
struct FakeQuery {
    // The defaults give a query that reports a short buffer with ERROR_MORE_DATA, never succeeds
    // on a sizing call and never fails.
    FakeQuery(std::vector<DWORD> sizes, DWORD shortCode = ERROR_MORE_DATA, bool sizingSucceeds = false,
              int failingCall = -1, DWORD failure = ERROR_SUCCESS)
        : sizes(std::move(sizes)), shortCode(shortCode), sizingSucceeds(sizingSucceeds),
          failingCall(failingCall), failure(failure)
    {
    }

    std::vector<DWORD> sizes;
    DWORD shortCode;
    bool sizingSucceeds;
    int failingCall;
    DWORD failure;
    // The buffer size of each call, in order; its length is also the index of the next call.
    std::vector<DWORD> bytesGiven;

    DWORD operator()(BYTE* buffer, DWORD bytes, DWORD& needed)
    {
        const size_t call = bytesGiven.size();
        bytesGiven.push_back(bytes);
        if (static_cast<int>(call) == failingCall)
            return failure;
        // Calls past the end of sizes reuse the last entry, e.g. sizes {8, 16} answer 16 to the
        // third call.
        const DWORD size = sizes[std::min(call, sizes.size() - 1)];
        // needed is set before the room check, so the caller learns the size whether or not the
        // buffer fits.
        needed = size;
        if (size > bytes)
            return !buffer && sizingSucceeds ? ERROR_SUCCESS : shortCode;
        // Only the answer's bytes are filled; anything after them stays as QueryIntoBuffer left
        // it.
        std::fill_n(buffer, size, static_cast<BYTE>('x'));
        return ERROR_SUCCESS;
    }
};

} // namespace

TEST(BufferQuery, AsksForTheSizeFillsAndAsksAgainWhileTheAnswerGrows)
{
    const wchar_t* const grew = L"The answer grew; asking again.\n";
    struct Case {
        const char* name;
        FakeQuery query;
        DWORD error;
        bool sizingFailed;
        DWORD answerBytes; // 0: no answer
        // Calls come in pairs of a sizing call with 0 bytes and a fetch with the size just
        // reported. In "grows before every second call" each fetch of 8, 16, 24 and 32 meets a
        // larger answer, and the query gives up after four pairs with ERROR_MORE_DATA.
        std::vector<DWORD> bytesGiven;
    } cases[] = {
        {"steady", {{8}}, ERROR_SUCCESS, false, 8, {0, 8}},
        {"grows once between the calls", {{8, 16}}, ERROR_SUCCESS, false, 16, {0, 8, 0, 16}},
        {"grows before every second call",
         {{8, 16, 16, 24, 24, 32, 32, 40}},
         ERROR_MORE_DATA,
         false,
         0,
         {0, 8, 0, 16, 0, 24, 0, 32}},
        {"shrinks between the calls", {{16, 8}}, ERROR_SUCCESS, false, 8, {0, 16}},
        {"short of room as ERROR_INSUFFICIENT_BUFFER",
         {{4, 12}, ERROR_INSUFFICIENT_BUFFER},
         ERROR_SUCCESS,
         false,
         12,
         {0, 4, 0, 12}},
        {"the first call of a size query succeeds",
         {{6}, ERROR_MORE_DATA, true},
         ERROR_SUCCESS,
         false,
         6,
         {0, 6}},
        {"nothing to read", {{0}}, ERROR_SUCCESS, false, 0, {0}},
        {"the first call fails",
         {{8}, ERROR_MORE_DATA, false, 0, ERROR_ACCESS_DENIED},
         ERROR_ACCESS_DENIED,
         true,
         0,
         {0}},
        {"the second call fails",
         {{8}, ERROR_MORE_DATA, false, 1, ERROR_INVALID_HANDLE},
         ERROR_INVALID_HANDLE,
         false,
         0,
         {0, 8}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        TraceCapture trace;
        // std::ref makes the calls land on c.query, whose bytesGiven is checked below.
        BufferQuery query = QueryIntoBuffer(std::ref(c.query), grew);
        EXPECT_EQ(c.error, query.error);
        EXPECT_EQ(c.sizingFailed, query.sizingFailed);
        EXPECT_EQ(c.bytesGiven, c.query.bytesGiven);
        // Rounding up counts a lone first call as one attempt: 8 calls give 4 pairs and 3 "grew"
        // lines, and 1 call gives 1 pair and none.
        const size_t pairs = (c.query.bytesGiven.size() + 1) / 2;
        const std::vector<std::wstring> lines = trace.textLines();
        EXPECT_EQ(pairs - 1, static_cast<size_t>(
                                 std::count(lines.begin(), lines.end(), L"The answer grew; asking again.")));
        if (c.answerBytes == 0) {
            EXPECT_EQ(nullptr, query.data.get());
            continue;
        }
        ASSERT_NE(nullptr, query.data.get());
        const BYTE* data = query.data.get();
        // Only the first query.size bytes are counted, so the answer holds exactly the bytes the
        // fake wrote.
        EXPECT_EQ(static_cast<ptrdiff_t>(c.answerBytes), std::count(data, data + query.size, 'x'));
        // A text answer ends in a NUL even when the query wrote none.
        EXPECT_EQ(0, data[query.size]);
        // Two zero bytes are checked because a wide-character text needs a whole zero wchar_t to
        // end.
        EXPECT_EQ(0, data[query.size + 1]);
    }
}
