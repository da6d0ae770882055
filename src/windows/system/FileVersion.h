// Reads the version resource of a program file.
#pragma once

#include <windows.h>
#include <string>
#include <vector>

namespace Windows {

class FileVersion {
public:
    // Opens the version resource of the given file (the program itself when empty).
    bool Open(const std::wstring& path = std::wstring());
    bool isOpen() const { return !_data.empty(); }

    // A string of the first language block ("ProductName", "ProductVersion", "LegalCopyright", ...).
    std::wstring getString(const wchar_t* name) const;
    // The fixed file version as "a.b.c.d"; empty when not open.
    std::wstring getFixedFileVersion() const;
    std::wstring getFixedProductVersion() const;

private:
    std::vector<BYTE> _data;
    std::wstring _block;
};

} // namespace Windows
