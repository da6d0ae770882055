/*
 * Converts between UTF-16 and multi-byte code pages with the system's two conversion calls, each
 * made twice: once for the size, then into a buffer of that size. A length of -1 means a
 * NUL-terminated input whose terminator is dropped from the result. The UTF-8 and ANSI helpers
 * pass the string's own size; their guarded forms turn a thrown Tessel::Error into a fallback
 * text, and a raw buffer is read as UTF-16 or ANSI as IsTextUnicode decides.
 */
#include "foundation/UnicodeUtils.h"

#include "foundation/FailureChecks.h"

#include <windows.h>
#include <vector>

namespace Windows {

std::wstring MBToUnicodeStr(unsigned codePage, const char* text, int length)
{
    // Null input, a zero length or an empty terminated string all give an empty result without
    // calling the system.
    if (!text || length == 0 || (length < 0 && *text == '\0'))
        return std::wstring();
    int needed = MultiByteToWideChar(codePage, 0, text, length, nullptr, 0);
    if (needed <= 0)
        LAST_ERROR_FAILURE()
            .trace(L"MBToUnicodeStr: MultiByteToWideChar failed (compute size): [%s].\n")
            .raise();
    // One extra zeroed unit beyond the measured size, so the buffer always ends in NUL.
    std::vector<wchar_t> buffer(static_cast<size_t>(needed) + 1, L'\0');
    int written = MultiByteToWideChar(codePage, 0, text, length, buffer.data(), needed);
    if (written <= 0)
        LAST_ERROR_FAILURE().trace(L"MBToUnicodeStr: MultiByteToWideChar failed: [%s].\n").raise();
    // With length -1 the count includes the terminator.
    if (length < 0 && written > 0 && buffer[written - 1] == L'\0')
        --written;
    return std::wstring(buffer.data(), static_cast<size_t>(written));
}

std::string UnicodeToMBStr(unsigned codePage, const wchar_t* text, int length)
{
    if (!text || length == 0 || (length < 0 && *text == L'\0'))
        return std::string();
    // For UTF-7 and UTF-8 the system requires a null used-default pointer, so whether a default
    // character stood in is only asked for other code pages.
    const bool utf = codePage == CP_UTF7 || codePage == CP_UTF8;
    BOOL usedDefault = FALSE;
    int needed = WideCharToMultiByte(codePage, 0, text, length, nullptr, 0, nullptr, nullptr);
    if (needed <= 0)
        LAST_ERROR_FAILURE()
            .trace(L"UnicodeToMBStr: WideCharToMultiByte failed (compute size): [%s].\n")
            .raise();
    std::vector<char> buffer(static_cast<size_t>(needed) + 1, '\0');
    int written = WideCharToMultiByte(codePage, 0, text, length, buffer.data(), needed, nullptr,
                                      utf ? nullptr : &usedDefault);
    if (written <= 0)
        LAST_ERROR_FAILURE().trace(L"UnicodeToMBStr: WideCharToMultiByte failed: [%s].\n").raise();
    // Only traces when an unmappable character was replaced by the code page's default; the
    // converted text is still returned.
    ASSERT(!usedDefault);
    // As in MBToUnicodeStr, the counted terminator of a length -1 input is dropped.
    if (length < 0 && written > 0 && buffer[written - 1] == '\0')
        --written;
    return std::string(buffer.data(), static_cast<size_t>(written));
}

std::string UnicodeToUTF8(const std::wstring& text)
{
    // The size is cast to int, the length the system calls take.
    return UnicodeToMBStr(CP_UTF8, text.data(), static_cast<int>(text.size()));
}

std::wstring UTF8ToUnicode(const std::string& text)
{
    return MBToUnicodeStr(CP_UTF8, text.data(), static_cast<int>(text.size()));
}

std::string UnicodeToAnsi(const std::wstring& text)
{
    return UnicodeToMBStr(CP_ACP, text.data(), static_cast<int>(text.size()));
}

std::wstring AnsiToUnicode(const std::string& text)
{
    return MBToUnicodeStr(CP_ACP, text.data(), static_cast<int>(text.size()));
}

std::string UnicodeToUTF8(const std::wstring& text, const char* fallback)
{
    // Only Tessel::Error is caught; a null fallback gives an empty string.
    try {
        return UnicodeToUTF8(text);
    } catch (const Tessel::Error&) {
        return fallback ? fallback : "";
    }
}

std::wstring UTF8ToUnicode(const std::string& text, const wchar_t* fallback)
{
    try {
        return UTF8ToUnicode(text);
    } catch (const Tessel::Error&) {
        return fallback ? fallback : L"";
    }
}

std::wstring AnsiToUnicode(const std::string& text, const wchar_t* fallback)
{
    try {
        return AnsiToUnicode(text);
    } catch (const Tessel::Error&) {
        return fallback ? fallback : L"";
    }
}

std::wstring AnsiOrUnicodeBufferToUnicode(const void* data, size_t dataLen)
{
    if (!data || dataLen == 0)
        return std::wstring();
    // A buffer judged UTF-16 is read as whole units: 6 bytes give 3 units, and an odd last byte is
    // dropped after the trace.
    if (IsTextUnicode(data, static_cast<int>(dataLen), nullptr)) {
        // clang-format off
        ASSERT((dataLen%2) == 0);
        // clang-format on
        return std::wstring(static_cast<const wchar_t*>(data), dataLen / 2);
    }
    // Everything else is read as ANSI, with a fixed text in place of a failed conversion.
    return AnsiToUnicode(std::string(static_cast<const char*>(data), dataLen),
                         L"(Ansi to Unicode conversion failed)");
}

} // namespace Windows
