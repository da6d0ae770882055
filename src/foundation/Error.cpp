/*
 * Gives every Object a description built from its class name and address, and implements Error's
 * constructors, its reset and its trace line. Subclasses change the description only by overriding
 * className.
 */
#include "foundation/Error.h"

#include "foundation/Trace.h"

#include <cstdio>
#include <utility>

namespace Tessel {

void Object::describe(std::string& out) const
{
    char address[32];
    // The address is printed in hex, so a description reads like "Tessel::Error: [0x1f30a0]".
    std::snprintf(address, sizeof address, "0x%llx",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(this)));
    out = std::string(className()) + ": [" + address + "]";
}

std::string Object::describe() const
{
    std::string text;
    describe(text);
    return text;
}

// A null message is stored as empty text.
Error::Error(const wchar_t* message, bool fatal, int32_t code, int32_t auxCode)
    : _message(message ? message : L""), _fatal(fatal), _code(code), _auxCode(auxCode)
{
}

Error::Error(std::wstring message, bool fatal, int32_t code, int32_t auxCode)
    : _message(std::move(message)), _fatal(fatal), _code(code), _auxCode(auxCode)
{
}

void Error::clear()
{
    _message.clear();
    _fatal = false;
    _code = 0;
    _auxCode = 0;
}

void Error::dump(const wchar_t* prefix) const
{
    // With the prefix "x: ", code 5 and fatal false, the line reads "x: {5, not fatal} [message]".
    TRACE(L"%s{%d, %sfatal} [%s]\n", prefix ? prefix : L"", _code, _fatal ? L"" : L"not ", _message.c_str());
}

} // namespace Tessel
