/*
 * Converts the exception currently being handled into a Tessel::Error and rethrows it. Errors pass
 * through unchanged. COM errors (where comdef.h exists), std::exception and anything else are
 * traced with the catching site's file and line, reported, and thrown as fatal Errors. It must be
 * called inside a catch block, because the bare throw needs an active exception.
 */
#include "foundation/Trace.h"
#include "foundation/UnicodeUtils.h"

#include <exception>
#include <windows.h>

#if __has_include(<comdef.h>)
#include <comdef.h>
#define VANTREL_HAS_COM_ERROR 1
#endif

namespace Tessel {

void RethrowConverted(const wchar_t* file, int line)
{
    try {
        throw;
    } catch (const Error&) {
        throw;
#ifdef VANTREL_HAS_COM_ERROR
    } catch (const _com_error& e) {
        const wchar_t* text = e.ErrorMessage();
        std::wstring message = text ? text : L"";
        TRACE(L"Caught a COM error @ {%s:%d}: [%s] (0x%x)\n", file, line, message.c_str(), e.WCode());
        REPORT_FAILURE(L"Caught a COM error!");
        // The thrown Error carries the COM error's WCode as its code.
        throw Error(message, true, e.WCode());
#endif
    } catch (const std::exception& _e) {
        // The names are those of the statement text that the trace shows when the conversion fails.
        std::wstring __message;
        IGNORE_ERRORS(__message += ANSI_TO_TSTRING(_e.what()));
        // When the conversion leaves nothing although what() had text, a placeholder stands in for
        // it, so the Error still shows that a message existed.
        if (__message.empty() && _e.what() && *_e.what())
            __message = L"(Ansi to Unicode conversion failed)";
        TRACE(L"[0x%x] Caught std::exception @ {%s:%d}: [%s]\n", GetCurrentThreadId(), file, line,
              __message.c_str());
        REPORT_FAILURE(L"Caught std::exception!");
        throw Error(__message, true, 0);
    } catch (...) {
        const wchar_t* message = L"An unknown exception has occurred";
        TRACE(L"Caught unknown exception @ {%s:%d}: [%s]\n", file, line, message);
        REPORT_FAILURE(L"Caught an unknown exception!");
        throw Error(message, true, 0);
    }
}

} // namespace Tessel
