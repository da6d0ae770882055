/*
 * Open loads a file's version resource into memory and picks its string-table block from the first
 * translation entry. The getters then answer string and fixed-version queries from that copy
 * through VerQueryValueW. Each getter returns an empty string while no Open has succeeded.
 */
#include "windows/system/FileVersion.h"

#include "foundation/Trace.h"
#include "windows/system/Processes.h"

namespace Windows {

bool FileVersion::Open(const std::wstring& path)
{
    // Cleared first so that a failed Open leaves the object closed, even after an earlier success.
    _data.clear();
    std::wstring file = path;
    if (file.empty() && !GetCurrentExecutablePath(file))
        return false;
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
    if (size == 0)
        return false;
    std::vector<BYTE> data(size);
    if (!GetFileVersionInfoW(file.c_str(), 0, size, data.data()))
        return false;
    struct Translation {
        WORD language;
        WORD codePage;
    }* translations = nullptr;
    UINT length = 0;
    if (VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translations),
                       &length) &&
        length >= sizeof(Translation)) {
        // Only the first translation entry is used; language 0x0c0a with code page 0x04e4 gives
        // the block "\StringFileInfo\0c0a04e4\".
        _block = Tessel::FormatString(L"\\StringFileInfo\\%04x%04x\\", translations->language,
                                      translations->codePage);
    } else {
        // Used when the resource has no translation entry.
        _block = L"\\StringFileInfo\\040904b0\\";
    }
    _data = std::move(data);
    return true;
}

std::wstring FileVersion::getString(const wchar_t* name) const
{
    if (_data.empty() || !name)
        return std::wstring();
    wchar_t* value = nullptr;
    UINT length = 0;
    std::wstring query = _block + name;
    if (!VerQueryValueW(const_cast<BYTE*>(_data.data()), query.c_str(), reinterpret_cast<void**>(&value),
                        &length) ||
        !value)
        return std::wstring();
    // The length counts characters and may include the terminator: 6 with a trailing L'\0' yields
    // a 5-character string.
    return std::wstring(value, length > 0 && value[length - 1] == L'\0' ? length - 1 : length);
}

namespace {
std::wstring FixedVersion(const std::vector<BYTE>& data, bool product)
{
    if (data.empty())
        return std::wstring();
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(const_cast<BYTE*>(data.data()), L"\\", reinterpret_cast<void**>(&info), &length) ||
        !info)
        return std::wstring();
    DWORD ms = product ? info->dwProductVersionMS : info->dwFileVersionMS;
    DWORD ls = product ? info->dwProductVersionLS : info->dwFileVersionLS;
    return Tessel::FormatString(L"%u.%u.%u.%u", HIWORD(ms), LOWORD(ms), HIWORD(ls), LOWORD(ls));
}
} // namespace

std::wstring FileVersion::getFixedFileVersion() const
{
    return FixedVersion(_data, false);
}

std::wstring FileVersion::getFixedProductVersion() const
{
    return FixedVersion(_data, true);
}

} // namespace Windows
