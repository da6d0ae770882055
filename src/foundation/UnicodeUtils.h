// Conversions between UTF-16 and multi-byte text. The plain forms throw Tessel::Error with the system's
// text; the guarded forms return a fallback text instead.
#pragma once

#include <string>

namespace Windows {

std::wstring MBToUnicodeStr(unsigned codePage, const char* text, int length = -1);
std::string UnicodeToMBStr(unsigned codePage, const wchar_t* text, int length = -1);

std::string UnicodeToUTF8(const std::wstring& text);
std::wstring UTF8ToUnicode(const std::string& text);
std::string UnicodeToAnsi(const std::wstring& text);
std::wstring AnsiToUnicode(const std::string& text);

std::string UnicodeToUTF8(const std::wstring& text, const char* fallback);
std::wstring UTF8ToUnicode(const std::string& text, const wchar_t* fallback);
std::wstring AnsiToUnicode(const std::string& text, const wchar_t* fallback);

// Bytes that hold either ANSI or UTF-16 text (IsTextUnicode decides) as UTF-16.
std::wstring AnsiOrUnicodeBufferToUnicode(const void* data, size_t length);

} // namespace Windows

#define ANSI_TO_TSTRING(text) ::Windows::AnsiToUnicode(std::string(text))
