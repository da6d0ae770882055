// The document side of XML::Node: the writer, the expat-driven reader and the file operations.
#include "foundation/XMLNode.h"

#include "foundation/Error.h"
#include "foundation/ExpatParser.h"
#include "foundation/Sentries.h"
#include "foundation/Trace.h"
#include "foundation/UnicodeUtils.h"

#include <windows.h>
#include <cstdio>
#include <cstring>
#include <exception>

namespace XML {

namespace {

const wchar_t* const kConversionFallback = L"(UTF-8 to Unicode conversion failed)";

// Converts exactly `length` bytes, which need not be NUL-terminated, as expat's character data is
// not. Example: "abc" widens to L"abc" with no converter call, while "caf\xC3\xA9" meets 0xC3 at
// index 3 and the whole run, not only the rest, goes to Windows::UTF8ToUnicode.
std::wstring FromUTF8(const char* text, size_t length)
{
    // Plain ASCII, by far the common case, widens byte by byte to the same result.
    std::wstring result(length, L'\0');
    for (size_t i = 0; i < length; ++i) {
        unsigned char byte = static_cast<unsigned char>(text[i]);
        // The first byte at or above 0x80 abandons the partial result, so a mixed text is never
        // half widened byte by byte and half decoded.
        if (byte >= 0x80)
            return Windows::UTF8ToUnicode(std::string(text, length), kConversionFallback);
        result[i] = byte;
    }
    return result;
}

// Used for expat's names and attribute values, which arrive NUL-terminated.
std::wstring FromUTF8(const char* text)
{
    return FromUTF8(text, std::strlen(text));
}

// An empty text counts as white space too, so an element without character data keeps an empty
// text.
bool IsXmlWhiteSpace(const std::string& text)
{
    for (char c : text) {
        if (c != ' ' && c != '\t' && c != '\n' && c != '\v' && c != '\f' && c != '\r')
            return false;
    }
    return true;
}

// Three spaces per level: level 2 gives six spaces, while level 0 and the negative level of
// unindented output both give nothing.
std::string IndentFor(int level)
{
    return level > 0 ? std::string(static_cast<size_t>(level) * 3, ' ') : std::string();
}

// What writing a start tag produced. Nothing means a nameless node wrote nothing, Closed means an
// empty element was self-closed, and Open means content and an end tag must follow.
enum class Opening { Nothing, Closed, Open };

// Surrogates are left to the caller, since judging one needs the neighbouring unit.
bool IsXmlChar(wchar_t c)
{
    if (c < 0x20)
        return c == L'\t' || c == L'\n' || c == L'\r';
    return c != 0xFFFE && c != 0xFFFF;
}

// XML 1.0 cannot carry U+FFFE, U+FFFF, unpaired surrogates or control characters other than tab, line feed
// and carriage return, not even as references: written, one of them (a display name read from another
// computer's SCM can hold any) would make the whole stored document unreadable, and every setting would be
// lost at the next load. They are left out; everything else is written as it is.
std::string XmlUtf8(const std::wstring& text)
{
    std::wstring kept;
    kept.reserve(text.size());
    // Example: L"a\xD800b" drops the lone high surrogate and keeps "ab". A high surrogate followed
    // by a low one is copied as a pair, and the index skips past the low half.
    for (size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (IS_HIGH_SURROGATE(c)) {
            if (i + 1 < text.size() && IS_LOW_SURROGATE(text[i + 1])) {
                kept += c;
                kept += text[++i];
            }
        } else if (!IS_LOW_SURROGATE(c) && IsXmlChar(c)) {
            kept += c;
        }
    }
    // Escaping works on UTF-8 bytes and only touches ASCII bytes, which never occur inside a
    // multibyte sequence, so encoded characters pass through unchanged.
    return Node::EscapeXml(Windows::UnicodeToUTF8(kept));
}

} // namespace

// One escaper serves attribute values and texts alike, so all five markup characters are replaced:
// "a<b & 'c'" becomes "a&lt;b &amp; &apos;c&apos;".
std::string Node::EscapeXml(const std::string& utf8)
{
    std::string out;
    out.reserve(utf8.size());
    for (char c : utf8) {
        switch (c) {
        case '"':
            out += "&quot;";
            break;
        case '&':
            out += "&amp;";
            break;
        case '\'':
            out += "&apos;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        // Listed explicitly because the default branch drops every other byte below 0x20.
        case '\t':
        case '\n':
        case '\r':
            out += c;
            break;
        default:
            // XML 1.0 cannot carry other control characters, not even as references: written, they would
            // make the whole stored document unreadable and every setting would be lost at the next load.
            if (static_cast<unsigned char>(c) >= 0x20)
                out += c;
        }
    }
    return out;
}

std::string Node::toString(bool indent, const std::string& stylesheet) const
{
    std::string out;
    write(out, indent, stylesheet);
    return out;
}

void Node::write(std::string& out, bool indent, const std::string& stylesheet) const
{
    out.reserve(1024);
    // Assigned, not appended: any earlier content of `out` is replaced by the document.
    out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    if (!stylesheet.empty())
        out += "<?xml-stylesheet type=\"text/xsl\" href=\"" + stylesheet + "\"?>\n";
    // Level 0 indents three spaces per depth. Level -1 stays -1 for every descendant and writes no
    // indentation, though each tag still ends its line.
    writeElement(out, indent ? 0 : -1);
}

// The halves of one written element (for writeElement's explicit stack) and the state of one parse.
struct Node::Document {
    static Opening writeOpening(const Node& node, std::string& out, int level);
    static void writeClosing(const Node& node, std::string& out, int level);

    // The node the parse replaces; its empty name tells onStartElement that the document element
    // has not begun yet.
    Node* root = nullptr;
    XML_Parser parser = nullptr;
    // Open elements from the root inward. It starts out holding the root itself, so the first
    // start tag fills the root instead of adding a child to it.
    std::vector<Node*> hierarchy;
    // One UTF-8 text accumulator per open element; the first `open` are in use, the rest keep their
    // capacity for the next element at that depth.
    std::vector<std::string> accumulators;
    size_t open = 0;
    // The first exception caught in a handler. Once it is set, every handler returns at once, and
    // parse rethrows it after expat returns.
    std::exception_ptr failure;

    // Treats the handler argument as the parser and fetches the Document that parse stored with
    // XML_SetUserData.
    static Document& of(void* handlerArg)
    {
        return *static_cast<Document*>(XML_GetUserData(static_cast<XML_Parser>(handlerArg)));
    }
    int32_t currentLine() const { return static_cast<int32_t>(XML_GetCurrentLineNumber(parser)); }
    // No C++ exception may unwind through expat: keep it and stop the parser.
    void fail()
    {
        failure = std::current_exception();
        // XML_FALSE makes the stop final: the parse cannot be resumed.
        XML_StopParser(parser, XML_FALSE);
    }

    static void XMLCALL onStartElement(void* handlerArg, const XML_Char* name, const XML_Char** attributes);
    static void XMLCALL onEndElement(void* handlerArg, const XML_Char* name);
    static void XMLCALL onCharacterData(void* handlerArg, const XML_Char* data, int length);
    static int XMLCALL onUnknownEncoding(void* data, const XML_Char* name, XML_Encoding* info);
    // Registered so the declaration is consumed without effect.
    static void XMLCALL onXmlDeclaration(void*, const XML_Char*, const XML_Char*, int) {}
};

Opening Node::Document::writeOpening(const Node& node, std::string& out, int level)
{
    const std::wstring& _name = node._name;
    // A nameless node writes nothing, not even its subtree; the caller sees Nothing and skips it.
    if (!ASSERT(!_name.empty()))
        return Opening::Nothing;
    out += IndentFor(level);
    out += '<';
    // Copying through c_str() cuts the name at its first embedded NUL.
    out += XmlUtf8(std::wstring(_name.c_str()));
    // Attributes come out in the map's key order, not in the order they were set or read.
    for (const auto& [name, value] : node._attributes) {
        out += ' ';
        out += XmlUtf8(name);
        out += "=\"";
        out += XmlUtf8(value);
        out += '"';
    }
    // An empty element is finished here, newline included, so writeClosing must not run for it.
    if (node._text.empty() && node._children.empty()) {
        out += "/>\n";
        return Opening::Closed;
    }
    // No newline yet, so a text stays on the tag's line. writeElement adds the newline when
    // children follow.
    out += '>';
    return Opening::Open;
}

void Node::Document::writeClosing(const Node& node, std::string& out, int level)
{
    // With a text, the end tag follows it directly, giving "<b>x</b>". Without one, the end tag is
    // indented to line up with its start tag. With both a text and children, the text comes out
    // after the last child.
    if (!node._text.empty())
        out += XmlUtf8(node._text);
    else
        out += IndentFor(level);
    out += "</";
    out += XmlUtf8(std::wstring(node._name.c_str()));
    out += ">\n";
}

// Example, indented: an element a with one child b whose text is x gives "<a>\n
// <b>x</b>\n</a>\n". a opens and gets its newline, b is written whole at level 1, and a's frame
// then runs dry and closes a.
void Node::writeElement(std::string& out, int level) const
{
    struct Frame {
        const Node* node;
        int level;
        NodeList::const_iterator next;
    };
    if (Document::writeOpening(*this, out, level) != Opening::Open)
        return;
    if (_children.empty()) {
        Document::writeClosing(*this, out, level);
        return;
    }
    out += '\n';
    std::vector<Frame> stack{{this, level, _children.begin()}};
    while (!stack.empty()) {
        // `frame` is not used after push_back, which can move the vector's elements.
        Frame& frame = stack.back();
        if (frame.next == frame.node->_children.end()) {
            Document::writeClosing(*frame.node, out, frame.level);
            stack.pop_back();
            continue;
        }
        // The iterator advances before any descent, so the frame resumes at the next sibling once
        // the child's frame is popped.
        const Node& child = *frame.next++;
        const int childLevel = frame.level < 0 ? -1 : frame.level + 1;
        if (Document::writeOpening(child, out, childLevel) != Opening::Open)
            continue;
        if (child._children.empty()) {
            Document::writeClosing(child, out, childLevel);
        } else {
            out += '\n';
            stack.push_back({&child, childLevel, child._children.begin()});
        }
    }
}

void XMLCALL Node::Document::onStartElement(void* handlerArg, const XML_Char* name,
                                            const XML_Char** attributes)
{
    Document& state = of(handlerArg);
    if (state.failure)
        return;
    try {
        Node* node = nullptr;
        // Relies on parse having cleared the root. Each later start tag appends a child to the
        // innermost open element and pushes that child.
        if (state.root->_name.empty()) {
            if (!ASSERT(state.hierarchy.size() == 1))
                return;
            node = state.root;
        } else {
            if (!ASSERT(!state.hierarchy.empty()))
                return;
            node = &state.hierarchy.back()->_children.emplace_back();
            state.hierarchy.push_back(node);
        }
        // A new accumulator is added only at a depth deeper than any reached so far. Otherwise the
        // slot is reused, with its capacity, after clear().
        if (state.open == state.accumulators.size())
            state.accumulators.emplace_back();
        state.accumulators[state.open++].clear();
        node->_name = FromUTF8(name);
        node->_startLine = state.currentLine();
        // Expat passes name/value pairs in one array, ended by a null name.
        for (const XML_Char** pair = attributes; pair && pair[0]; pair += 2)
            node->setAttribute(FromUTF8(pair[0]), FromUTF8(pair[1] ? pair[1] : ""));
    } catch (...) {
        state.fail();
    }
}

// The text is set only here, once all its pieces have arrived. Text on both sides of a child is
// joined, so "<a>x<b/>y</a>" gives a the text "xy". White-space-only text, such as indentation,
// becomes empty, so an indented document reads back without stray texts.
void XMLCALL Node::Document::onEndElement(void* handlerArg, const XML_Char*)
{
    Document& state = of(handlerArg);
    if (state.failure)
        return;
    if (!ASSERT(!state.hierarchy.empty() && state.open > 0))
        return;
    try {
        Node* node = state.hierarchy.back();
        node->_endLine = state.currentLine();
        std::string& accumulator = state.accumulators[state.open - 1];
        if (IsXmlWhiteSpace(accumulator))
            node->_text.clear();
        else
            node->_text = FromUTF8(accumulator.data(), accumulator.size());
        state.hierarchy.pop_back();
        accumulator.clear();
        // Frees this depth's slot for the next sibling.
        --state.open;
    } catch (...) {
        state.fail();
    }
}

void XMLCALL Node::Document::onCharacterData(void* handlerArg, const XML_Char* data, int length)
{
    Document& state = of(handlerArg);
    if (state.failure || length <= 0)
        return;
    if (!ASSERT(state.open > 0))
        return;
    try {
        std::string& accumulator = state.accumulators[state.open - 1];
        // The extra byte and the 1024-byte steps limit reallocation across many small pieces.
        // Example: 1000 held plus 100 arriving needs 1101, so 2048 is reserved.
        const size_t needed = accumulator.size() + static_cast<size_t>(length) + 1;
        if (accumulator.capacity() < needed)
            accumulator.reserve((needed / 1024 + 1) * 1024);
        accumulator.append(data, static_cast<size_t>(length));
    } catch (...) {
        state.fail();
    }
}

int XMLCALL Node::Document::onUnknownEncoding(void*, const XML_Char* name, XML_Encoding*)
{
    REPORT_FAILURE(L"Unsupported XML encoding: " + FromUTF8(name ? name : ""));
    // Failing here makes expat fail the whole parse, so only the encodings expat knows itself can
    // be read.
    return XML_STATUS_ERROR;
}

void Node::parse(const std::string& text)
{
    // Expat takes an int length, hence the limit.
    if (text.size() > static_cast<size_t>(INT_MAX))
        throw Tessel::Error(L"Internal XML parsing error");
    parse(text.c_str(), static_cast<int>(text.size()));
}

void Node::parse(const char* text, int length)
{
    // The cleared, nameless root is what onStartElement checks. A null or empty text leaves the
    // node empty without throwing.
    clear();
    if (!ASSERT(text))
        return;
    if (*text == '\0')
        return;
    if (length < 0) {
        size_t size = std::strlen(text);
        if (size > static_cast<size_t>(INT_MAX))
            throw Tessel::Error(L"Internal XML parsing error");
        length = static_cast<int>(size);
    }

    ExpatParser parser;
    Document state;
    state.root = this;
    state.parser = parser.get();
    state.hierarchy.push_back(this);
    XML_SetUserData(parser.get(), &state);
    XML_SetStartElementHandler(parser.get(), &Document::onStartElement);
    XML_SetEndElementHandler(parser.get(), &Document::onEndElement);
    XML_SetCharacterDataHandler(parser.get(), &Document::onCharacterData);
    XML_SetUnknownEncodingHandler(parser.get(), &Document::onUnknownEncoding, nullptr);
    XML_SetXmlDeclHandler(parser.get(), &Document::onXmlDeclaration);

    const bool parsed = parser.parse(text, length);
    // A stored handler exception wins over expat's own result, so the caller gets the original
    // exception.
    if (state.failure)
        std::rethrow_exception(state.failure);
    if (parsed)
        return;
    const std::string message = parser.errorMessage();
    std::wstring wMessage;
    try {
        wMessage = Windows::UTF8ToUnicode(message);
    } catch (const Tessel::Error& error) {
        TRACE(L"%s failed: [%s] (ignored).\n", L"wMessage = Windows::UTF8ToUnicode(message)",
              error.message().c_str());
        wMessage = L"Internal XML parsing error";
    }
    throw Tessel::Error(wMessage, false);
}

void Node::saveToFile(const wchar_t* fileName, bool indent, bool append, const std::string& stylesheet) const
{
    // A null file name raises the same error as a file that cannot be opened.
    if (!ASSERT(fileName))
        throw Tessel::Error(L"Unable to open the file for writing", true, 0);
    std::string document;
    write(document, indent, stylesheet);
    WriteDocumentFile(fileName, document, append, L"Unable to open the file for writing");
}

void WriteDocumentFile(const wchar_t* fileName, const std::string& document, bool append,
                       const wchar_t* openFailure)
{
    // "a+" writes every byte at the end of the file, while "w" truncates it first. Neither mode
    // has "b", so the C runtime writes each "\n" as "\r\n".
    std::unique_ptr<FILE, int (*)(FILE*)> file(_wfopen(fileName, append ? L"a+" : L"w"), &std::fclose);
    if (!file)
        throw Tessel::Error(openFailure, true, 0);
    const size_t written = std::fwrite(document.data(), 1, document.size(), file.get());
    // Buffered bytes reach the disk at close: a failing close is a failed write too.
    const bool closed = std::fclose(file.release()) == 0;
    if (written != document.size() || !closed)
        throw Tessel::Error(L"Error writing the XML content to the file", true, 0);
}

void Node::loadFromFile(const wchar_t* fileName)
{
    std::vector<char> buffer;
    if (!ASSERT(fileName) || ReadWholeFile(fileName, buffer) < 0)
        throw Tessel::Error(L"Unable to read the file");
    // The buffer is NUL-terminated, so -1 parses up to the file's end or up to an earlier NUL byte
    // in it. An empty file yields an empty node.
    parse(buffer.data(), -1);
}

long long ReadWholeFile(const wchar_t* fileName, std::vector<char>& buffer)
{
    // Every failure path leaves this single NUL, so the caller always holds a terminated, possibly
    // empty, string.
    buffer.assign(1, '\0');
    if (!fileName)
        return -1;
    Windows::FileHandleSentry file(CreateFileW(fileName, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size{};
    // Sizes of INT_MAX bytes or more are refused because parse takes an int length.
    if (!file || !GetFileSizeEx(file.get(), &size) || size.QuadPart < 0 || size.QuadPart >= INT_MAX)
        return -1;
    try {
        buffer.assign(static_cast<size_t>(size.QuadPart) + 1, '\0');
    } catch (const std::bad_alloc&) {
        buffer.assign(1, '\0');
        return -1;
    }
    size_t total = 0;
    const size_t expected = static_cast<size_t>(size.QuadPart);
    // ReadFile may return fewer bytes than asked for. Growth after the size was taken is not read.
    while (total < expected) {
        DWORD read = 0;
        if (!ReadFile(file.get(), buffer.data() + total, static_cast<DWORD>(expected - total), &read,
                      nullptr))
            return -1;
        if (read == 0)
            break; // the file shrank meanwhile
        total += read;
    }
    // Shrinks to the bytes actually read, keeping the terminating NUL.
    buffer.resize(total + 1);
    buffer[total] = '\0';
    return static_cast<long long>(total);
}

} // namespace XML
