// A copy of a dialog template resource (classic or extended form) that can be read and restyled before
// the dialog is created from it: property pages are created as child windows from templates written
// for pop-up pages, and their captions are the titles of their tabs.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace Windows {

class DialogTemplate {
public:
    // Loads the template `id` of `module` (the program itself when null); throws Tessel::Error when the
    // resource is missing or malformed.
    explicit DialogTemplate(UINT id, HMODULE module = nullptr);

    bool isExtended() const { return _extended; }
    DWORD style() const;
    DWORD exStyle() const;
    void setStyle(DWORD style);
    void setExStyle(DWORD exStyle);
    // Size in dialog units.
    SIZE size() const;
    const std::wstring& caption() const { return _caption; }

    const DLGTEMPLATE* get() const { return reinterpret_cast<const DLGTEMPLATE*>(_bytes.data()); }

private:
    size_t styleOffset() const { return _extended ? 12 : 0; }
    size_t exStyleOffset() const { return _extended ? 8 : 4; }
    size_t sizeOffset() const { return _extended ? 22 : 14; }
    template <typename T> T read(size_t offset) const;
    void writeDword(size_t offset, DWORD value);

    std::vector<unsigned char> _bytes;
    bool _extended = false;
    std::wstring _caption;
};

} // namespace Windows
