// An owned expat parser for one document: creation, the single parse call over the whole text, and the
// error text that callers show ("\"mismatched tag\" @ line #1,204").
#pragma once

#include <expat.h>
#include <string>

namespace XML {

class ExpatParser {
public:
    // A parser with no forced encoding; the parser itself is the first argument of every handler.
    ExpatParser();
    ~ExpatParser();
    ExpatParser(const ExpatParser&) = delete;
    ExpatParser& operator=(const ExpatParser&) = delete;

    XML_Parser get() const { return _parser; }

    // One XML_Parse call with the final flag set; true on success.
    bool parse(const char* text, int length);

    // The quoted expat error text and the line number of the failure, as UTF-8.
    std::string errorMessage() const;

    // Decimal with a comma between groups of three digits from 1000 on.
    static std::string FormatLineNumber(unsigned long long line);

private:
    XML_Parser _parser;
};

} // namespace XML
