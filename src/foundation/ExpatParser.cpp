/*
 * Wraps one expat parser for its whole life: the constructor creates it or throws std::bad_alloc,
 * the destructor frees it, and parse feeds the whole text as the final chunk. errorMessage builds
 * the quoted error text with the line number of the failure.
 */
#include "foundation/ExpatParser.h"

#include <new>

namespace XML {

ExpatParser::ExpatParser() : _parser(XML_ParserCreate(nullptr))
{
    if (!_parser)
        throw std::bad_alloc();
    XML_UseParserAsHandlerArg(_parser);
}

ExpatParser::~ExpatParser()
{
    XML_ParserFree(_parser);
}

bool ExpatParser::parse(const char* text, int length)
{
    return XML_Parse(_parser, text, length, XML_TRUE) == XML_STATUS_OK;
}

std::string ExpatParser::errorMessage() const
{
    // A null error string leaves the quotes empty.
    const XML_LChar* error = XML_ErrorString(XML_GetErrorCode(_parser));
    std::string message = "\"";
    message += error ? error : "";
    message += "\" @ line #";
    message += FormatLineNumber(XML_GetCurrentLineNumber(_parser));
    return message;
}

std::string ExpatParser::FormatLineNumber(unsigned long long line)
{
    std::string digits = std::to_string(line);
    std::string result;
    result.reserve(digits.size() + digits.size() / 3);
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before a digit when the digits after it, that digit included, are a
        // multiple of three: "1204" gets one before its second digit, giving "1,204", while "999"
        // gets none.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            result += ',';
        result += digits[i];
    }
    return result;
}

} // namespace XML
