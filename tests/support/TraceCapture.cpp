/*
 * Sends the trace log to a file in a fresh temporary folder while a TraceCapture lives, and reads
 * it back as bytes or as lines without their record prefix. The constructor sets the log's
 * environment, its size limit and its path. containsLine and containsText reread the whole file on
 * every call, so they see everything written up to then.
 */
#include "tests/support/TraceCapture.h"

#include "common/LogTrace.h"
#include "foundation/UnicodeUtils.h"
#include "windows/runtime/MessagePump.h"

#include <cwctype>
#include <fstream>
#include <sstream>

std::wstring TraceCapture::MakeTempFolder(const wchar_t* prefix)
{
    wchar_t temp[MAX_PATH + 1];
    GetTempPathW(MAX_PATH, temp);
    static LONG counter = 0;
    // Each try takes a new counter value, so a name already taken moves on to the next one.
    for (;;) {
        std::wstring folder = std::wstring(temp) + prefix + std::to_wstring(GetCurrentProcessId()) + L"_" +
                              std::to_wstring(InterlockedIncrement(&counter));
        if (CreateDirectoryW(folder.c_str(), nullptr))
            return folder;
    }
}

TraceCapture::TraceCapture()
{
    _folder = MakeTempFolder(L"vantrel_trace_");
    _path = _folder + L"\\Vantrel.txt";
    LogTrace::SetEnvironment({Windows::WaitForObject, nullptr});
    LogTrace::SetSizeLimit(5000);
    LogTrace::SetLogFilePath(_path);
}

TraceCapture::~TraceCapture()
{
    // The log is pointed away before the file is deleted; the folder is removed only if it is
    // empty by then.
    LogTrace::SetLogFilePath(std::wstring());
    DeleteFileW(_path.c_str());
    RemoveDirectoryW(_folder.c_str());
}

std::string TraceCapture::bytes() const
{
    std::ifstream file(Windows::UnicodeToAnsi(_path), std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

namespace {
// "MM/DD/YY HH:MM:SS.mmm [pppp/tttt] "
bool StripRecordPrefix(std::wstring& line)
{
    // A line that lacks the fixed separators at these positions is kept whole and still listed.
    if (line.size() < 22 || line[2] != L'/' || line[5] != L'/' || line[8] != L' ' || line[11] != L':' ||
        line[17] != L'.' || line[21] != L' ' || line[22] != L'[')
        return false;
    size_t close = line.find(L"] ", 22);
    if (close == std::wstring::npos)
        return false;
    line.erase(0, close + 2);
    return true;
}
} // namespace

std::vector<std::wstring> TraceCapture::textLines() const
{
    std::string raw = bytes();
    // A UTF-8 byte order mark at the start is dropped before decoding.
    if (raw.compare(0, 3, "\xEF\xBB\xBF") == 0)
        raw.erase(0, 3);
    std::wstring text = Windows::UTF8ToUnicode(raw, L"");
    std::vector<std::wstring> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(L"\r\n", start);
        std::wstring line = text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
        StripRecordPrefix(line);
        lines.push_back(line);
        // Text after the last CR LF becomes the final line; a file that ends in CR LF gives no
        // empty last line, because start then equals the size and the loop stops.
        if (end == std::wstring::npos)
            break;
        start = end + 2;
    }
    return lines;
}

bool TraceCapture::containsLine(const std::wstring& wanted) const
{
    for (const std::wstring& line : textLines()) {
        if (line == wanted)
            return true;
    }
    return false;
}

bool TraceCapture::containsText(const std::wstring& wanted) const
{
    for (const std::wstring& line : textLines()) {
        if (line.find(wanted) != std::wstring::npos)
            return true;
    }
    return false;
}

void TraceCapture::clear()
{
    // Only the file is removed; the folder and the log's path stay as they were.
    DeleteFileW(_path.c_str());
}
