// Points the trace log at a fresh file for the life of a test and reads back what was written.
#pragma once

#include <string>
#include <vector>
#include <windows.h>

class TraceCapture {
public:
    TraceCapture();
    ~TraceCapture();

    const std::wstring& path() const { return _path; }
    // The file's bytes as they are on disk.
    std::string bytes() const;
    // Every line of the file (CR LF removed), with the time stamp and ids of record lines removed.
    std::vector<std::wstring> textLines() const;
    bool containsLine(const std::wstring& line) const;
    bool containsText(const std::wstring& text) const;
    void clear();

    // A unique empty folder under the temporary folder.
    static std::wstring MakeTempFolder(const wchar_t* prefix);

private:
    std::wstring _folder;
    std::wstring _path;
};
