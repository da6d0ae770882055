/*
 * Checks XML::Node, a tree of elements with name, text, attributes and children. Writing covers
 * indentation, escaping, attributes sorted by name, a stylesheet instruction and UTF-8 output.
 * Parsing goes through Expat and records start and end lines; errors carry Expat's text and a
 * grouped line number. The tests also cover encodings, entity limits, trees too deep for
 * recursion, deep copy and assignment from a descendant, path queries and detach, typed getters,
 * round-trips that drop characters XML cannot carry, file save and load, and line-number
 * formatting.
 */
#include "foundation/XMLNode.h"
#include "foundation/Error.h"
#include "foundation/ExpatParser.h"
#include "foundation/Sentries.h"
#include "foundation/UnicodeUtils.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TraceCapture.h"

#include <windows.h>
#include <expat.h>
#include <functional>
#include <gtest/gtest.h>

using XML::Node;

namespace {

// toString writes this declaration before every document, so expected texts are built on it.
const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// The message of the Error that parsing `text` throws, or "(no error)".
std::wstring ParseError(const std::string& text)
{
    // Parse errors must be non-fatal; the EXPECT inside marks any fatal one.
    Node node;
    try {
        node.parse(text);
    } catch (const Tessel::Error& error) {
        EXPECT_FALSE(error.fatal());
        return error.message();
    }
    return L"(no error)";
}

std::wstring Quoted(XML_Error code, const char* line)
{
    // Line is passed as already formatted text, because the parser groups thousands, as in 1,204.
    return L"\"" + Windows::UTF8ToUnicode(XML_ErrorString(code)) + L"\" @ line #" +
           Windows::UTF8ToUnicode(line);
}

int Depth(const Node& node)
{
    // Counts the root as level 1 and follows only the first child at each level, with a loop
    // rather than recursion.
    int depth = 1;
    const Node* current = &node;
    while (!current->children().empty()) {
        current = &current->children().front();
        ++depth;
    }
    return depth;
}

} // namespace

TEST(XMLNodeWrite, LayoutAndEscaping)
{
    struct Case {
        const char* what;
        std::function<void(Node&)> build;
        bool indent;
        // Written as an xml-stylesheet instruction when not empty.
        std::string stylesheet;
        std::string expected;
    } cases[] = {
        {"indented child", [](Node& root) { root.addChild(L"child", L"text"); }, true, "",
         "<root>\n   <child>text</child>\n</root>\n"},
        {"flat child", [](Node& root) { root.addChild(L"child", L"text"); }, false, "",
         "<root>\n<child>text</child>\n</root>\n"},
        {"nested indentation",
         [](Node& root) { root.addChild(L"a", L"")->addChild(L"b", L"")->addChild(L"c", L"x"); }, true, "",
         "<root>\n   <a>\n      <b>\n         <c>x</c>\n      </b>\n   </a>\n</root>\n"},
        {"empty element", [](Node&) {}, true, "", "<root/>\n"},
        {"text and children",
         [](Node& root) {
             // The node's own text is written after its children, just before the closing tag.
             root.text() = L"tail";
             root.addChild(L"child", L"");
         },
         true, "", "<root>\n   <child/>\ntail</root>\n"},
        {"escaping",
         [](Node& root) {
             // In attributes, quotes and angle brackets become entities.
             root.setAttribute(L"q", L"say \"<hi>\"");
             // In element text, the ampersand and apostrophes become entities too.
             root.addChild(L"t", L"fish & chips 'n' <peas>");
         },
         false, "",
         "<root q=\"say &quot;&lt;hi&gt;&quot;\">\n<t>fish &amp; chips &apos;n&apos; "
         "&lt;peas&gt;</t>\n</root>\n"},
        {"attributes sorted by name",
         [](Node& root) {
             // Sorted by code unit, so upper-case Mid (M is 0x4D) comes before alpha (0x61).
             root.setAttribute(L"zeta", L"1");
             root.setAttribute(L"alpha", L"2");
             root.setAttribute(L"Mid", L"3");
         },
         false, "", "<root Mid=\"3\" alpha=\"2\" zeta=\"1\"/>\n"},
        {"stylesheet", [](Node&) {}, false, "style & co.xsl",
         "<?xml-stylesheet type=\"text/xsl\" href=\"style & co.xsl\"?>\n<root/>\n"},
        {"non-ASCII as UTF-8", [](Node& root) { root.addChild(L"n", L"\u00e9\u4e2d\U0001D11E"); }, false, "",
         "<root>\n<n>\xc3\xa9\xe4\xb8\xad\xf0\x9d\x84\x9e</n>\n</root>\n"},
    };
    for (const Case& c : cases) {
        Node root(L"root", L"");
        c.build(root);
        EXPECT_EQ(kDeclaration + c.expected, root.toString(c.indent, c.stylesheet)) << c.what;
    }
}

TEST(XMLNodeWrite, NamelessNodeWritesNothingAndReportsIt)
{
    TraceCapture trace;
    Node root(L"root", L"");
    // A child without a name is left out of the output and its siblings are still written; the
    // failed name check is reported.
    root.addChild(L"", L"lost");
    root.addChild(L"kept", L"");
    EXPECT_EQ(kDeclaration + "<root>\n<kept/>\n</root>\n", root.toString(false));
    EXPECT_TRUE(trace.containsText(L"[ Expression = !_name.empty() ]"));
}

TEST(XMLNodeParse, TextChildrenLinesAndAttributes)
{
    Node root;
    // Comments, processing instructions and the CDATA markers are not kept; CDATA content joins
    // the text unescaped.
    root.parse(kDeclaration + "<!-- note -->\n<root b=\"2\" a=\"x &amp; y\">\n"
                              "  before <child>inner</child> after<![CDATA[ <raw> ]]>\n"
                              "  <?pi ignored?><blank>  \n\t</blank><empty/>\n</root>");
    EXPECT_EQ(L"root", root.name());
    // The root text joins every run of character data outside its children: newline and spaces,
    // before, after, the CDATA content, then the line ends.
    EXPECT_EQ(L"\n  before  after <raw> \n  \n", root.text());
    EXPECT_EQ(3, root.startLine());
    EXPECT_EQ(7, root.endLine());
    EXPECT_EQ(L"x & y", root.getAttribute(L"a"));
    EXPECT_EQ(L"2", root.getAttribute(L"b"));
    ASSERT_EQ(3u, root.children().size());
    const Node* child = root.findChild(L"child");
    ASSERT_NE(nullptr, child);
    EXPECT_EQ(L"inner", child->text());
    EXPECT_EQ(4, child->startLine());
    EXPECT_EQ(L"", root.findChild(L"blank")->text());
    EXPECT_EQ(6, root.findChild(L"blank")->endLine());
    EXPECT_EQ(L"", root.findChild(L"empty")->text());
    // Whitespace-only and empty elements both come back as self-closing tags.
    Node blank(*root.findChild(L"blank"));
    // A copy of a child is written on its own as a document, so it also gets the declaration.
    EXPECT_EQ(kDeclaration + "<blank/>\n", blank.toString(true));
}

TEST(XMLNodeParse, EmptyInputLeavesAnEmptyNode)
{
    TraceCapture trace;
    // Null, empty, and text starting with NUL; length -1 means up to the first NUL, so all three
    // have no content.
    for (const char* text : {static_cast<const char*>(nullptr), "", "\0<a/>"}) {
        Node node(L"old", L"text");
        node.addChild(L"c", L"");
        // Empty input throws nothing but resets the node: the old name, text and child are gone.
        EXPECT_NO_THROW(node.parse(text, -1));
        EXPECT_EQ(L"", node.name());
        EXPECT_EQ(L"", node.text());
        EXPECT_TRUE(node.children().empty());
    }
    // Only the null pointer fails a check; the empty texts pass silently.
    EXPECT_TRUE(trace.containsText(L"[ Expression = text ]")); // the null text
    Node fromString;
    // The string form also stops at the first NUL, so the five bytes count as empty.
    EXPECT_NO_THROW(fromString.parse(std::string("\0<a/>", 5)));
    EXPECT_EQ(L"", fromString.name());
}

TEST(XMLNodeParse, ErrorsCarryQuotedExpatTextAndLine)
{
    std::string mismatch(1203, '\n');
    mismatch = "<a>" + mismatch + "</b>";
    const std::string laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE r [\n<!ENTITY a \"aaaaaaaaaa\">\n"
                               "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">\n"
                               "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">\n"
                               "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">\n"
                               "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">\n"
                               "<!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">\n"
                               "<!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\">\n"
                               "<!ENTITY h \"&g;&g;&g;&g;&g;&g;&g;&g;&g;&g;\">\n"
                               "<!ENTITY i \"&h;&h;&h;&h;&h;&h;&h;&h;&h;&h;\">\n"
                               "]>\n<r>&i;</r>";
    struct Case {
        const char* what;
        std::string text;
        std::wstring expected;
    } cases[] = {
        {"mismatched tag", mismatch, L"\"mismatched tag\" @ line #1,204"},
        {"unknown encoding", "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<a/>",
         L"\"unknown encoding\" @ line #1"},
        {"only white space", "  \n  ", Quoted(XML_ERROR_NO_ELEMENTS, "2")},
        {"invalid UTF-8", "<a>\n\xff\xfe</a>", Quoted(XML_ERROR_INVALID_TOKEN, "2")},
        {"truncated UTF-8", "<a>\xc3</a>", Quoted(XML_ERROR_INVALID_TOKEN, "1")},
        {"NUL inside", std::string("<a>x\0y</a>", 10), Quoted(XML_ERROR_INVALID_TOKEN, "1")},
        {"second root", "<a/><b/>", Quoted(XML_ERROR_JUNK_AFTER_DOC_ELEMENT, "1")},
        {"unclosed", "<a><b></b>", Quoted(XML_ERROR_NO_ELEMENTS, "1")},
        {"billion laughs", laughs, Quoted(XML_ERROR_AMPLIFICATION_LIMIT_BREACH, "13")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, ParseError(c.text)) << c.what;
}

TEST(XMLNodeParse, UnknownEncodingIsReported)
{
    TraceCapture trace;
    // Besides the thrown error, the unknown encoding's name is traced.
    ParseError("<?xml version=\"1.0\" encoding=\"x-mystery\"?><a/>");
    EXPECT_TRUE(trace.containsText(L"Unsupported XML encoding: x-mystery"));
}

TEST(XMLNodeParse, KnownEncodingsAreConverted)
{
    Node node;
    // Byte 0xE9 in ISO-8859-1 is U+00E9.
    node.parse("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>caf\xe9</a>");
    EXPECT_EQ(L"caf\u00e9", node.text());
}

TEST(XMLNodeParse, LongEntityChainDoesNotExhaustTheStack)
{
    // Each entity refers to the one before: expansion nests as deep as the chain is long.
    std::string document = "<!DOCTYPE r [\n<!ENTITY e0 \"x\">\n";
    // 30000 links, each naming the one before, so reading e30000 must reach e0 and give x.
    const int chain = 30000;
    for (int i = 1; i <= chain; ++i)
        document += "<!ENTITY e" + std::to_string(i) + " \"&e" + std::to_string(i - 1) + ";\">\n";
    document += "]>\n<r>&e" + std::to_string(chain) + ";</r>";
    // Keeps the document within 1 MiB, the size of input the deep-tree test also works with.
    ASSERT_LE(document.size(), 1048576u);
    Node node;
    node.parse(document);
    EXPECT_EQ(L"x", node.text());
}

TEST(XMLNodeTree, DeepTreesParseCopyWriteAndDieWithoutRecursion)
{
    // A 1 MiB document can nest elements this deep; so can the partial tree of an unclosed one.
    const size_t depth = 1048576 / 7;
    std::string closed;
    closed.reserve(depth * 7);
    for (size_t i = 0; i < depth; ++i)
        closed += "<a>";
    for (size_t i = 0; i < depth; ++i)
        closed += "</a>";
    {
        Node root;
        root.parse(closed);
        EXPECT_EQ(static_cast<int>(depth), Depth(root));
        // Copying, writing, rereading, assigning and clearing must all handle this depth without
        // recursion.
        Node copy(root);
        EXPECT_EQ(static_cast<int>(depth), Depth(copy));
        std::string written = copy.toString(false);
        // "<a>\n" per outer level, "<a/>\n" innermost, "</a>\n" per outer level again
        EXPECT_EQ(kDeclaration.size() + 9 * (depth - 1) + 5, written.size());
        Node reread;
        reread.parse(written);
        EXPECT_EQ(static_cast<int>(depth), Depth(reread));
        copy = reread;
        // clear must take the deep tree apart without overflowing the stack.
        copy.clear();
        EXPECT_TRUE(copy.children().empty());
    }
    // 1048576 / 3 * 3 = 1048575 bytes, overwritten with 349525 opening tags.
    std::string unclosed(1048576 / 3 * 3, ' ');
    for (size_t i = 0; i < unclosed.size(); i += 3)
        unclosed.replace(i, 3, "<a>");
    Node partial;
    EXPECT_EQ(Quoted(XML_ERROR_NO_ELEMENTS, "1"), [&] {
        try {
            // The parse fails, yet the partial tree built so far stays in partial.
            partial.parse(unclosed);
        } catch (const Tessel::Error& error) {
            return error.message();
        }
        return std::wstring(L"(no error)");
    }());
    // All 349525 open elements remain in the partial tree, and destroying it at the end of the
    // test is just as deep.
    EXPECT_EQ(static_cast<int>(unclosed.size() / 3), Depth(partial));
}

TEST(XMLNodeTree, CopyIsDeepAndIndependent)
{
    Node root;
    root.parse("<r x=\"1\"><a>t<b>u</b></a><c/></r>");
    // The copy keeps start lines as well as names, texts and attributes.
    Node copy(root);
    EXPECT_EQ(root.toString(true), copy.toString(true));
    EXPECT_EQ(root.findChild(L"a")->startLine(), copy.findChild(L"a")->startLine());
    copy.findChild(L"a")->findChild(L"b")->text() = L"changed";
    copy.setAttribute(L"x", L"2");
    EXPECT_EQ(L"u", root.findChild(L"a")->findChild(L"b")->text());
    EXPECT_EQ(L"1", root.getAttribute(L"x"));
    // Different addresses show that the children were copied, not shared.
    EXPECT_NE(root.findChild(L"a"), copy.findChild(L"a"));

    // Assigning a node its own descendant keeps the descendant's subtree.
    copy = *copy.findChild(L"a");
    EXPECT_EQ(L"a", copy.name());
    EXPECT_EQ(L"changed", copy.findChild(L"b")->text());
    Node moved(root);
    // Moving from a descendant works the same way.
    moved = std::move(*moved.findChild(L"a"));
    EXPECT_EQ(L"a", moved.name());
    EXPECT_EQ(L"u", moved.findChild(L"b")->text());
}

TEST(XMLNodeQuery, PathLookup)
{
    Node root;
    // Two b elements hold c 1, 2 and 3; the c under z only matches a path through z.
    root.parse("<a><b><c>1</c><x/><c>2</c></b><b><c>3</c></b><z><c>no</c></z></a>");
    auto texts = [](const std::vector<Node*>& nodes) {
        std::wstring joined;
        for (const Node* node : nodes)
            joined += node->text() + L";";
        return joined;
    };
    struct Case {
        std::wstring path;
        wchar_t separator;
        std::wstring expected;
    } cases[] = {
        {L"a|b|c", L'|', L"1;2;3;"}, {L"q|b|c", L'|', L""},    {L"a/b/c", L'/', L"1;2;3;"},
        {L"a|b|c", L'/', L""},       {L"a|z|c", L'|', L"no;"}, {L"a|b|c|d", L'|', L""},
        {L"a|b|", L'|', L""},
    };
    for (const Case& c : cases) {
        std::vector<Node*> found;
        root.findAll(c.path, found, c.separator);
        EXPECT_EQ(c.expected, texts(found)) << c.path;
    }
    std::vector<Node*> self;
    // A one-segment path that names the root returns the root itself.
    root.findAll(L"a", self, L'|');
    ASSERT_EQ(1u, self.size());
    EXPECT_EQ(&root, self[0]);
    std::list<Node*> asList;
    // The same search also fills a std::list.
    root.findAll(L"a|b", asList, L'|');
    EXPECT_EQ(2u, asList.size());

    ASSERT_NE(nullptr, root.findFirst(L"a|b|c", L'|'));
    // findFirst returns the first match in document order, or nullptr.
    EXPECT_EQ(L"1", root.findFirst(L"a|b|c", L'|')->text());
    EXPECT_EQ(L"no", root.findFirst(L"a|z|c", L'|')->text());
    EXPECT_EQ(nullptr, root.findFirst(L"a|y", L'|'));
}

TEST(XMLNodeQuery, DetachHandsOverTheFirstMatch)
{
    Node root;
    root.parse("<a><b><c>1</c><c>2</c></b><b><c>3</c></b></a>");
    // Detach takes the first match out of its parent and hands over ownership.
    std::unique_ptr<Node> first = root.detach(L"a|b|c", L'|');
    ASSERT_TRUE(first);
    EXPECT_EQ(L"1", first->text());
    std::vector<Node*> rest;
    root.findAll(L"a|b|c", rest, L'|');
    ASSERT_EQ(2u, rest.size());
    EXPECT_EQ(L"2", rest[0]->text());
    // Takes the first b with its remaining child c 2, so one b is left under the root.
    std::unique_ptr<Node> group = root.detach(L"a|b", L'|');
    ASSERT_TRUE(group);
    EXPECT_EQ(1u, root.children().size());
    EXPECT_EQ(nullptr, root.detach(L"a|missing", L'|'));
    // The root itself has no owner to take it from.
    EXPECT_EQ(nullptr, root.detach(L"a", L'|'));
    EXPECT_EQ(L"a", root.name());
}

TEST(XMLNodeQuery, ChildrenAndAttributes)
{
    TraceCapture trace;
    Node root;
    root.parse("<r k=\"v\"><x>1</x><y/><x>2</x></r>");
    EXPECT_TRUE(root.hasChild(L"x"));
    // Names are compared case-sensitively, for children and attributes alike.
    EXPECT_FALSE(root.hasChild(L"X"));
    EXPECT_EQ(L"1", root.findChild(std::wstring(L"x"))->text());
    std::list<Node*> xs;
    root.findChildren(L"x", xs);
    ASSERT_EQ(2u, xs.size());
    EXPECT_EQ(L"2", xs.back()->text());
    EXPECT_TRUE(root.hasAttribute(L"k"));
    EXPECT_FALSE(root.hasAttribute(L"K"));

    std::wstring value = L"untouched";
    // A missing attribute clears the value and returns false.
    EXPECT_FALSE(root.getAttribute(L"missing", value));
    EXPECT_EQ(L"", value);
    value = L"untouched";
    // A null or empty name returns false, leaves the value as it was and is reported by the name
    // check.
    EXPECT_FALSE(root.getAttribute(static_cast<const wchar_t*>(nullptr), value));
    EXPECT_FALSE(root.getAttribute(L"", value));
    EXPECT_EQ(L"untouched", value);
    // getChildText leaves the value as it was in both cases.
    EXPECT_FALSE(root.getChildText(L"", value));
    EXPECT_FALSE(root.getChildText(L"missing", value));
    EXPECT_EQ(L"untouched", value);
    EXPECT_EQ(nullptr, root.findChild(static_cast<const wchar_t*>(nullptr)));
    EXPECT_FALSE(root.hasChild(L""));
    EXPECT_TRUE(trace.containsText(L"[ Expression = IsValidName(name) ]"));

    // attribute() creates a missing attribute, so the append starts from an empty text.
    root.attribute(L"new") += L"made";
    EXPECT_EQ(L"made", root.getAttribute(L"new"));
    // The one-argument getAttribute returns an empty text for an absent name and does not create
    // it.
    EXPECT_EQ(L"", root.getAttribute(L"absent"));
    EXPECT_FALSE(root.hasAttribute(L"absent"));
}

TEST(XMLNodeGetters, ChildTextConversions)
{
    struct Case {
        const wchar_t* text;
        bool asBool;
        int asInt;
        double asDouble;
    } cases[] = {
        {L"YES", true, 0, 0.0},
        {L"1", true, 1, 1.0},
        {L"2", false, 2, 2.0},
        {L"", false, 0, 0.0},
        {L"On", true, 0, 0.0},
        {L"off", false, 0, 0.0},
        {L"TRUE", true, 0, 0.0},
        {L"0", false, 0, 0.0},
        {L" 42abc", false, 42, 42.0},
        {L"-7", false, -7, -7.0},
        {L"2.5x", false, 2, 2.5},
        {L"99999999999", false, 2147483647, 99999999999.0},
        {L"-99999999999", false, -2147483647 - 1, -99999999999.0},
    };
    for (const Case& c : cases) {
        Node root(L"r", L"");
        root.addChild(L"v", c.text);
        // Each getter starts from a value different from the expected one, so an unchanged
        // variable shows up.
        bool b = !c.asBool;
        int i = -12345;
        double d = -1.5;
        EXPECT_TRUE(root.getChildValue(L"v", b)) << c.text;
        EXPECT_TRUE(root.getChildValue(L"v", i)) << c.text;
        EXPECT_TRUE(root.getChildValue(L"v", d)) << c.text;
        EXPECT_EQ(c.asBool, b) << c.text;
        EXPECT_EQ(c.asInt, i) << c.text;
        EXPECT_DOUBLE_EQ(c.asDouble, d) << c.text;
    }
    Node root(L"r", L"");
    root.addChild(L"v", L"-1");
    unsigned int u = 0;
    unsigned long ul = 0;
    long l = 0;
    float f = 0;
    EXPECT_TRUE(root.getChildValue(L"v", u));
    EXPECT_TRUE(root.getChildValue(L"v", ul));
    EXPECT_TRUE(root.getChildValue(L"v", l));
    EXPECT_TRUE(root.getChildValue(L"v", f));
    // -1 read into unsigned types wraps to 0xFFFFFFFF; unsigned long is 32 bits here.
    EXPECT_EQ(0xFFFFFFFFu, u);
    EXPECT_EQ(0xFFFFFFFFul, ul);
    EXPECT_EQ(-1, l);
    EXPECT_FLOAT_EQ(-1.0f, f);
    int untouched = 77;
    // A missing child returns false and leaves the variable unchanged.
    EXPECT_FALSE(root.getChildValue(L"missing", untouched));
    EXPECT_EQ(77, untouched);
}

TEST(XMLNodeGetters, AttributeConversionsAndDefaults)
{
    Node root(L"r", L"");
    struct Case {
        const wchar_t* text;
        bool asBool;
    } bools[] = {{L"yes", true}, {L"True", true}, {L"on", false}, {L"1", false}, {L"", false}};
    for (const Case& c : bools) {
        root.setAttribute(L"b", c.text);
        bool value = !c.asBool;
        EXPECT_TRUE(root.getAttribute(L"b", value)) << c.text;
        EXPECT_EQ(c.asBool, value) << c.text;
    }
    root.setAttribute(L"n", L"70000");
    int16_t s = 0;
    EXPECT_TRUE(root.getAttribute(L"n", s));
    // 70000 does not fit in 16 bits and wraps to 70000 - 65536 = 4464.
    EXPECT_EQ(static_cast<int16_t>(70000 - 65536), s);
    int i = 0;
    // The default in the third argument is ignored when the attribute exists.
    EXPECT_TRUE(root.getAttribute(L"n", i, 5));
    EXPECT_EQ(70000, i);
    root.setAttribute(L"f", L"0.25");
    float f = 0;
    double d = 0;
    EXPECT_TRUE(root.getAttribute(L"f", f, 9.0f));
    EXPECT_TRUE(root.getAttribute(L"f", d));
    EXPECT_FLOAT_EQ(0.25f, f);
    EXPECT_DOUBLE_EQ(0.25, d);

    // Absent: the plain form leaves the value, the other stores the default; both say false.
    int plain = 3;
    EXPECT_FALSE(root.getAttribute(L"absent", plain));
    EXPECT_EQ(3, plain);
    unsigned long withDefault = 3;
    EXPECT_FALSE(root.getAttribute(L"absent", withDefault, 9ul));
    EXPECT_EQ(9ul, withDefault);
    bool flag = false;
    EXPECT_FALSE(root.getAttribute(L"absent", flag, true));
    EXPECT_TRUE(flag);
}

TEST(XMLNodeRoundTrip, SpecialAndNonAsciiTexts)
{
    // Markup characters, non-ASCII scripts, surrogate pairs, a literal ]]> and outer spaces must
    // come back unchanged in both attribute and text.
    const std::wstring texts[] = {
        L"a<b>&\"quotes\" 'apos'",
        L"\u00e9t\u00e9 \u00fcber na\u00efve",
        L"\u4e2d\u6587 \u0645\u0631\u062d\u0628\u0627",
        L"clef \U0001D11E and emoji \U0001F600",
        L"]]> and &amp; literally",
        L"  leading and trailing  ",
    };
    for (const std::wstring& text : texts) {
        // Element names outside ASCII must survive too.
        Node root(L"r\u00e9", L"");
        root.setAttribute(L"v", text);
        root.addChild(L"t\u4e2d", text);
        for (bool indent : {false, true}) {
            Node back;
            back.parse(root.toString(indent));
            EXPECT_EQ(L"r\u00e9", back.name());
            EXPECT_EQ(text, back.getAttribute(L"v"));
            ASSERT_NE(nullptr, back.findChild(L"t\u4e2d"));
            EXPECT_EQ(text, back.findChild(L"t\u4e2d")->text());
        }
    }
}

// Texts that UTF-16 can hold and XML 1.0 cannot: left out, so that the document stays readable.
TEST(XMLNodeRoundTrip, CharactersXmlCannotCarryAreLeftOut)
{
    // In each case, text is what is stored, and read is what parsing the written document gives
    // back.
    struct Case {
        std::wstring text;
        std::wstring read;
    } cases[] = {
        {L"a\uFFFEb", L"ab"},
        {L"a\uFFFFb", L"ab"},
        {std::wstring(L"a") + wchar_t(0xD800) + L"b", L"ab"},           // lone high surrogate
        {std::wstring(L"a") + wchar_t(0xDC00) + L"b", L"ab"},           // lone low surrogate
        {std::wstring(L"a") + wchar_t(0xDC00) + wchar_t(0xD800), L"a"}, // a pair in the wrong order
        {std::wstring(L"end") + wchar_t(0xDBFF), L"end"},               // high surrogate last
        {L"a\x01\x08\x0B\x0C\x1B\x1F b", L"a b"},
        {L"\uFFFE\uFFFF", L""},
        {L"kept: \uFFFD \uFDD0 \U0001FFFE \U0010FFFF", L"kept: \uFFFD \uFDD0 \U0001FFFE \U0010FFFF"},
    };
    for (const Case& c : cases) {
        Node root(L"root", L"");
        root.setAttribute(L"v", c.text);
        root.addChild(L"t", c.text);
        // A sibling after the cleaned text shows that leaving characters out did not damage what
        // follows.
        root.addChild(L"after", L"still here");
        for (bool indent : {false, true}) {
            Node back;
            ASSERT_NO_THROW(back.parse(root.toString(indent))) << Windows::UnicodeToUTF8(c.read);
            EXPECT_EQ(c.read, back.getAttribute(L"v"));
            std::wstring text;
            ASSERT_TRUE(back.getChildText(L"t", text));
            EXPECT_EQ(c.read, text);
            ASSERT_TRUE(back.getChildText(L"after", text));
            EXPECT_EQ(L"still here", text);
        }
    }
}

TEST(XMLNodeFiles, SaveAndLoad)
{
    TraceCapture trace;
    const std::wstring folder = TraceCapture::MakeTempFolder(L"vantrel_xml_");
    const std::wstring path = folder + L"\\doc.xml";
    Node root(L"root", L"");
    root.addChild(L"child", L"\u00e9");
    // The file gets CR LF line ends, where toString uses LF alone.
    root.saveToFile(path.c_str(), false);
    EXPECT_EQ(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<root>\r\n<child>\xc3\xa9</child>\r\n</root>\r\n",
        ReadBytes(path));
    Node loaded;
    loaded.loadFromFile(path.c_str());
    EXPECT_EQ(root.toString(false), loaded.toString(false));

    root.saveToFile(path.c_str(), true, true);
    // The third argument appends: flat output has 4 lines and gains 4 CRs; the indented copy also
    // gains 3 spaces before its child and 4 CRs; so twice the size, plus 8, plus 3.
    EXPECT_EQ(2 * root.toString(false).size() + 2 * 4 + 3, ReadBytes(path).size()); // appended, indented

    // Text after the first NUL is not part of the document.
    WriteBytes(path, std::string("<a>x</a>\0<junk", 14));
    // Loading ignores everything after the first NUL, so the junk never reaches the parser.
    loaded.loadFromFile(path.c_str());
    EXPECT_EQ(L"x", loaded.text());

    auto errorOf = [](const std::function<void()>& action) {
        try {
            action();
        } catch (const Tessel::Error& error) {
            return std::make_pair(error.message(), error.fatal());
        }
        return std::make_pair(std::wstring(L"(no error)"), false);
    };
    const std::wstring missing = folder + L"\\missing\\doc.xml";
    // A read failure is non-fatal, a write failure fatal; a null file name also fails the fileName
    // check.
    EXPECT_EQ(std::make_pair(std::wstring(L"Unable to read the file"), false),
              errorOf([&] { loaded.loadFromFile(missing.c_str()); }));
    EXPECT_EQ(std::make_pair(std::wstring(L"Unable to open the file for writing"), true),
              errorOf([&] { root.saveToFile(missing.c_str()); }));
    EXPECT_EQ(std::make_pair(std::wstring(L"Unable to open the file for writing"), true),
              errorOf([&] { root.saveToFile(nullptr); }));
    EXPECT_TRUE(trace.containsText(L"[ Expression = fileName ]"));

    DeleteFileW(path.c_str());
    RemoveDirectoryW(folder.c_str());
}

TEST(ExpatParser, LineNumbersAreGroupedByThousands)
{
    struct Case {
        unsigned long long line;
        const char* expected;
    } cases[] = {{0, "0"},        {7, "7"},          {999, "999"},        {1000, "1,000"},
                 {1204, "1,204"}, {99999, "99,999"}, {100000, "100,000"}, {1234567, "1,234,567"}};
    // Groups of three digits are separated by commas; 1000 becomes 1,000, and numbers below 1000
    // get no comma.
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, XML::ExpatParser::FormatLineNumber(c.line)) << c.line;
}
