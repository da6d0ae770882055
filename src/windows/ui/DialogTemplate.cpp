/*
 * Copies a dialog template resource into a byte vector and reads its fixed header at offsets that
 * depend on the form. The constructor detects the extended form from the 0xFFFF in the second
 * word, then skips the menu and class fields to reach the caption. The style accessors read and
 * write the copy in place, so get() returns a restyled template to create the dialog from; read
 * and writeDword ignore offsets that would run past the bytes.
 */
#include "windows/ui/DialogTemplate.h"

#include "foundation/Error.h"
#include "foundation/Trace.h"

#include <cstring>

namespace Windows {

namespace {

// The fixed header size of each form, before its variable-length menu, class and caption fields.
const size_t ClassicHeaderSize = 18;
const size_t ExtendedHeaderSize = 26;

// Skips a "string or ordinal" field (menu, class) starting at `offset`; returns the offset after it.
size_t SkipStringOrOrdinal(const std::vector<unsigned char>& bytes, size_t offset)
{
    auto wordAt = [&bytes](size_t at) {
        if (at + 2 > bytes.size())
            throw Tessel::Error(L"The dialog template is malformed.");
        WORD value;
        std::memcpy(&value, bytes.data() + at, sizeof value);
        return value;
    };
    WORD first = wordAt(offset);
    // A zero word means the field is empty and takes just those 2 bytes.
    if (first == 0)
        return offset + 2;
    // 0xFFFF is followed by a one-word ordinal, 4 bytes in all.
    if (first == 0xFFFF)
        return offset + 4;
    // Otherwise the field is a null-terminated string, so L"AB" takes 6 bytes; wordAt throws when
    // the string runs past the end.
    while (wordAt(offset) != 0)
        offset += 2;
    return offset + 2;
}

} // namespace

DialogTemplate::DialogTemplate(UINT id, HMODULE module)
{
    if (module == nullptr)
        module = GetModuleHandleW(nullptr);
    HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(5) /* RT_DIALOG */);
    HGLOBAL loaded = resource ? LoadResource(module, resource) : nullptr;
    const void* data = loaded ? LockResource(loaded) : nullptr;
    DWORD size = resource ? SizeofResource(module, resource) : 0;
    // The size check makes sure at least the classic header can be read.
    if (data == nullptr || size < ClassicHeaderSize) {
        TRACE(L"DialogTemplate: Dialog template %u not found.\n", id);
        throw Tessel::Error(Tessel::FormatString(L"The dialog template %u is missing.", id));
    }
    const auto* first = static_cast<const unsigned char*>(data);
    _bytes.assign(first, first + size);
    // An extended template holds 0xFFFF as its signature in its second word.
    _extended = read<WORD>(2) == 0xFFFF;
    size_t offset = _extended ? ExtendedHeaderSize : ClassicHeaderSize;
    if (_bytes.size() < offset)
        throw Tessel::Error(L"The dialog template is malformed.");
    offset = SkipStringOrOrdinal(_bytes, offset); // menu
    offset = SkipStringOrOrdinal(_bytes, offset); // window class
    // The caption stops at its terminator or at the end of the bytes, without throwing.
    for (WORD ch; offset + 2 <= _bytes.size() && (ch = read<WORD>(offset)) != 0; offset += 2)
        _caption.push_back(static_cast<wchar_t>(ch));
}

template <typename T> T DialogTemplate::read(size_t offset) const
{
    T value{};
    // Reading past the end yields a zero value rather than failing.
    if (offset + sizeof value <= _bytes.size())
        std::memcpy(&value, _bytes.data() + offset, sizeof value);
    return value;
}

void DialogTemplate::writeDword(size_t offset, DWORD value)
{
    // Writing past the end is ignored.
    if (offset + sizeof value <= _bytes.size())
        std::memcpy(_bytes.data() + offset, &value, sizeof value);
}

DWORD DialogTemplate::style() const
{
    return read<DWORD>(styleOffset());
}

DWORD DialogTemplate::exStyle() const
{
    return read<DWORD>(exStyleOffset());
}

void DialogTemplate::setStyle(DWORD style)
{
    writeDword(styleOffset(), style);
}

void DialogTemplate::setExStyle(DWORD exStyle)
{
    writeDword(exStyleOffset(), exStyle);
}

SIZE DialogTemplate::size() const
{
    // Width and height are signed shorts, in dialog units.
    return SIZE{read<short>(sizeOffset()), read<short>(sizeOffset() + 2)};
}

} // namespace Windows
