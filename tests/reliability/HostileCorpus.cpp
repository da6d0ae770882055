/*
 * Builds a corpus of hostile settings documents. Each case pairs an XML document, or a raw
 * registry value, with the outcome expected when it is stored in the registry and when it is
 * imported from a file, plus the Configuration it should load as. Small string builders assemble
 * the document frame, and CorpusBuilder collects the cases that one Add function per theme
 * appends, in the fixed order HostileCorpus returns them. RegistryFormOf gives the registry value
 * to store for a case. WriteCorpusFiles writes the file cases into a folder and returns paths
 * aligned with the corpus, which RemoveCorpusFiles later deletes.
 */
#include "tests/reliability/HostileCorpus.h"

#include "foundation/UnicodeUtils.h"

#include <cstdio>
#include <fstream>

namespace Reliability {

using Vantrel::Configuration;
using Vantrel::HotKey;
using Vantrel::ServiceGroup;
using Windows::ServiceSpecification;

namespace {

// Documents that should pass start with this declaration at their first byte; the
// "declaration-not-first" case shows that nothing may come before it.
const char* const Declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
// 1,048,576 bytes, the file-import limit that the size cases sit exactly on and just above.
const size_t OneMiB = 1048576;

// Like every builder below, this pastes its arguments in as raw text with no escaping, so cases
// can inject markup, entity references and bad bytes.
std::string Root(const std::string& inner)
{
    return std::string(Declaration) + "<vantrel-configuration>\n" + inner + "</vantrel-configuration>\n";
}

// An empty machine still writes an empty machine element; the expected Configurations pair that
// with an empty machine string.
std::string Service(const std::string& name, const std::string& display, const std::string& machine)
{
    return "<service><name>" + name + "</name><display-name>" + display + "</display-name><machine>" +
           machine + "</machine></service>\n";
}

std::string Group(const std::string& name, const std::string& services)
{
    return "<group><name>" + name + "</name><services>\n" + services + "</services></group>\n";
}

std::string Groups(const std::string& groups)
{
    return "<groups>\n" + groups + "</groups>\n";
}

std::string Selected(const std::string& name)
{
    return "<selected-group>" + name + "</selected-group>\n";
}

// The spooler entry with an empty machine element, which many cases reuse as their one service.
const std::string SpoolerXml = Service("Spooler", "Print Spooler", "");

// The usual frame: one group "g", selected, holding the given services.
std::string OneGroup(const std::string& services)
{
    return Groups(Group("g", services)) + Selected("g");
}

// The expected counterpart of OneGroup: a single group "g", selected, with every other option left
// at Configuration's defaults.
Configuration Settings(const std::vector<ServiceSpecification>& services)
{
    Configuration configuration;
    ServiceGroup group;
    group.name = L"g";
    group.services = services;
    configuration.groups().push_back(group);
    configuration.selectedGroup() = L"g";
    return configuration;
}

Configuration SpoolerSettings()
{
    return Settings({ServiceSpecification(L"Spooler", L"Print Spooler", L"")});
}

// The packed number is the one the hot-key cases expect to be read from the element text.
Configuration WithHotKey(uint32_t packed)
{
    Configuration configuration = SpoolerSettings();
    configuration.hotKey() = HotKey::fromPacked(packed);
    return configuration;
}

std::string Repeat(const std::string& unit, size_t times)
{
    std::string text;
    // Reserving first gives one allocation even for large repeats, e.g. Repeat("<a>", 140000)
    // makes 420,000 bytes.
    text.reserve(unit.size() * times);
    for (size_t i = 0; i < times; ++i)
        text += unit;
    return text;
}

// The spooler document with an unknown element padded so that the whole document is `size` bytes.
std::string PaddedTo(size_t size)
{
    // The tail is exactly the last bytes of frame, so cutting it off leaves the document open just
    // inside the padding element.
    const std::string tail = "</padding>\n</vantrel-configuration>\n";
    const std::string frame = Root(OneGroup(SpoolerXml) + "<padding></padding>\n");
    std::string document = frame.substr(0, frame.size() - tail.size());
    // The size must be at least frame.size(); the total is (frame - tail) + (size - frame) + tail
    // = size, so PaddedTo(OneMiB) is exactly 1,048,576 bytes.
    document += std::string(size - frame.size(), 'x');
    document += tail;
    return document;
}

// Copies the wide characters as raw bytes in memory order; when terminated is set, one wide NUL is
// added, as a REG_SZ value stores it.
std::vector<BYTE> Utf16Bytes(const std::wstring& text, bool terminated)
{
    const BYTE* begin = reinterpret_cast<const BYTE*>(text.data());
    std::vector<BYTE> bytes(begin, begin + text.size() * sizeof(wchar_t));
    if (terminated)
        bytes.insert(bytes.end(), sizeof(wchar_t), 0);
    return bytes;
}

// UTF-8 to UTF-16 over the whole length, embedded NULs included.
std::wstring Widen(const std::string& utf8)
{
    // The early return matters because MultiByteToWideChar fails when given an input length of 0.
    if (utf8.empty())
        return std::wstring();
    // The first call, with no buffer, returns the length needed in UTF-16 units, and the second
    // fills the string; passing an explicit size makes NULs count as characters instead of ending
    // the input.
    int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &wide[0], length);
    return wide;
}

// Cases keep the order in which they are added. A returned reference points into cases and is only
// valid until the next add, because push_back may move the vector's storage, so callers must
// adjust a case at once.
class CorpusBuilder {
public:
    // The expected Configuration defaults to an empty one, for cases that do not load.
    HostileCase& add(const std::string& name, const std::string& document, Outcome registry, Outcome file,
                     const Configuration& expected = Configuration())
    {
        HostileCase hostile;
        hostile.name = name;
        hostile.document = document;
        hostile.registryOutcome = registry;
        hostile.fileOutcome = file;
        hostile.expected = expected;
        cases.push_back(std::move(hostile));
        return cases.back();
    }
    HostileCase& unreadable(const std::string& name, const std::string& document)
    {
        return add(name, document, Outcome::Unreadable, Outcome::Unreadable);
    }
    HostileCase& loads(const std::string& name, const std::string& document, const Configuration& expected)
    {
        return add(name, document, Outcome::Loads, Outcome::Loads, expected);
    }
    // Has no document and a file outcome of Absent, so no file is written; the given type and
    // bytes replace the REG_SZ form that RegistryFormOf would otherwise build.
    HostileCase& registryOnly(const std::string& name, DWORD type, std::vector<BYTE> bytes, Outcome outcome,
                              const Configuration& expected = Configuration())
    {
        HostileCase& hostile = add(name, std::string(), outcome, Outcome::Absent, expected);
        hostile.registry = RegistryValue{type, std::move(bytes)};
        return hostile;
    }
    // Cases with an Absent registry outcome keep RegistryFormOf's derived value, but only the file
    // route has an expectation.
    HostileCase& fileOnly(const std::string& name, const std::string& document, Outcome outcome,
                          const Configuration& expected = Configuration())
    {
        return add(name, document, Outcome::Absent, outcome, expected);
    }

    std::vector<HostileCase> cases;
};

void AddMalformed(CorpusBuilder& corpus)
{
    // The well-formed spooler document that the malformed cases cut or extend.
    const std::string good = Root(OneGroup(SpoolerXml));
    corpus.unreadable("truncated", good.substr(0, good.size() / 2));
    corpus.unreadable("mismatched-tag", Root(Groups(Group("g", "<service><name>Spooler</nam></service>"))));
    // XML allows only comments, processing instructions and white space after the root element, so
    // a second root or any trailing text fails the whole document.
    corpus.unreadable("two-roots", good + "<vantrel-configuration/>\n");
    corpus.unreadable("junk-after-root", good + "garbage");
    // Neither case has a root element at all.
    corpus.unreadable("whitespace-only", " \n\t \r\n");
    corpus.unreadable("empty", "");
    // A single leading newline moves the declaration off the document's start, the only place XML
    // allows it.
    corpus.unreadable("declaration-not-first", "\n" + good);
    corpus.unreadable("unclosed-comment",
                      std::string(Declaration) + "<!-- never closed <vantrel-configuration/>");
    corpus.unreadable("text-before-root", "settings: <vantrel-configuration/>");
    corpus.unreadable("unknown-encoding",
                      "<?xml version=\"1.0\" encoding=\"x-vantrel-unknown\"?>\n<vantrel-configuration/>\n");
    // nbsp is not one of XML's five predefined entities and no DOCTYPE declares it; compare
    // "external-dtd", where an unread external subset makes the same kind of reference load.
    corpus.unreadable("undefined-entity", Root(OneGroup(Service("Spooler", "Print&nbsp;Spooler", ""))));
    // Character references to NUL or to a surrogate, and the raw control byte in the next case,
    // are not allowed XML characters.
    corpus.unreadable("char-ref-nul", Root(OneGroup(Service("Spooler", "Print&#0;Spooler", ""))));
    corpus.unreadable("char-ref-surrogate", Root(OneGroup(Service("Spooler", "Print&#xD800;Spooler", ""))));
    corpus.unreadable("control-character", Root(OneGroup(Service("Spooler", "Print\x01Spooler", ""))));
    corpus.unreadable("unquoted-attribute", std::string(Declaration) + "<vantrel-configuration version=2/>");
    corpus.unreadable("duplicate-attribute",
                      std::string(Declaration) + "<vantrel-configuration a=\"1\" a=\"2\"/>");
}

void AddWrongRoots(CorpusBuilder& corpus)
{
    // All the wrong-root cases share the same content, so only the root element differs between
    // them.
    const std::string inner = OneGroup(SpoolerXml);
    corpus.unreadable("other-root", std::string(Declaration) + "<settings>" + inner + "</settings>\n");
    // Element names are case-sensitive, so a different letter case is a different root.
    corpus.unreadable("root-letter-case", std::string(Declaration) + "<Vantrel-Configuration>" + inner +
                                              "</Vantrel-Configuration>\n");
    // Declaring a namespace does not help: the prefixed name is not the plain root name.
    corpus.unreadable("namespaced-root", std::string(Declaration) +
                                             "<v:vantrel-configuration xmlns:v=\"urn:vantrel\">" + inner +
                                             "</v:vantrel-configuration>\n");
    corpus.unreadable("wrapped-root", std::string(Declaration) + "<wrapper><vantrel-configuration>" + inner +
                                          "</vantrel-configuration></wrapper>\n");
    // Nothing validates against a document type: only the root element counts.
    corpus.loads("doctype-names-another-root",
                 std::string(Declaration) + "<!DOCTYPE other []>\n<vantrel-configuration>" + inner +
                     "</vantrel-configuration>\n",
                 SpoolerSettings());
}

void AddSizes(CorpusBuilder& corpus)
{
    // The registry has no size limit of its own; only the import refuses files over 1 MiB.
    corpus.add("over-size-4mib", PaddedTo(4 * OneMiB), Outcome::Loads, Outcome::TooLarge, SpoolerSettings());
    // The file import lets a file of exactly 1,048,576 bytes through; the next case, one byte
    // longer, is refused by the file route while the registry still loads it.
    corpus.loads("exactly-1mib", PaddedTo(OneMiB), SpoolerSettings());
    corpus.add("one-byte-over-1mib", PaddedTo(OneMiB + 1), Outcome::Loads, Outcome::TooLarge,
               SpoolerSettings());

    // The strings are ASCII, so each byte widens to one wide character and the expected lengths
    // stay 8000, 100000 and 4000.
    const std::string name(8000, 'N'), display(100000, 'D'), machine(4000, 'M');
    corpus.loads("long-names", Root(OneGroup(Service(name, display, machine))),
                 Settings({ServiceSpecification(std::wstring(8000, L'N'), std::wstring(100000, L'D'),
                                                std::wstring(4000, L'M'))}));
}

void AddNesting(CorpusBuilder& corpus)
{
    // Each level adds "<a>" and "</a>", 7 bytes, so 140,000 levels make 980,000 bytes; with the
    // frame this stays under OneMiB, so the file route must load it too.
    const size_t depth = 140000; // 980,000 bytes of tags: still an importable file
    corpus.loads("deep-nesting",
                 Root(OneGroup(SpoolerXml) + Repeat("<a>", depth) + Repeat("</a>", depth) + "\n"),
                 SpoolerSettings());
    // Elements inside a name: the name is its own text, around them.
    const size_t inner = 50000;
    // 50,000 nested x elements (350,000 bytes) wrap "hidden" inside the name; the expected name is
    // "Spooler", from "Spool" and "er", so text inside child elements is left out.
    corpus.loads(
        "elements-inside-a-name",
        Root(OneGroup("<service><name>Spool" + Repeat("<x>", inner) + "hidden" + Repeat("</x>", inner) +
                      "er</name><display-name>Print Spooler</display-name><machine/></service>")),
        SpoolerSettings());
}

void AddEntities(CorpusBuilder& corpus)
{
    // lol0 is the 3 characters "lol", and each higher level holds 10 references to the level
    // below, so lol9 would expand to 3 × 10^9 characters.
    std::string laughs = "<!DOCTYPE vantrel-configuration [\n<!ENTITY lol0 \"lol\">\n";
    for (int level = 1; level <= 9; ++level) {
        laughs += "<!ENTITY lol" + std::to_string(level) + " \"" +
                  Repeat("&lol" + std::to_string(level - 1) + ";", 10) + "\">\n";
    }
    laughs += "]>\n";
    corpus.unreadable("billion-laughs", std::string(Declaration) + laughs + "<vantrel-configuration>" +
                                            OneGroup(Service("Spooler", "&lol9;", "")) +
                                            "</vantrel-configuration>\n");

    // One 100,000-character entity referenced 50,000 times would give 5 × 10^9 characters from a
    // document of only about 350,000 bytes, which counts the 5 bytes of each "&big;".
    corpus.unreadable("quadratic-blowup", std::string(Declaration) +
                                              "<!DOCTYPE vantrel-configuration [<!ENTITY big \"" +
                                              std::string(100000, 'a') + "\">]>\n<vantrel-configuration>" +
                                              OneGroup(Service("Spooler", Repeat("&big;", 50000), "")) +
                                              "</vantrel-configuration>\n");

    // a refers to b and b refers to a, so expansion could never end; the document has to be
    // refused.
    corpus.unreadable("recursive-entity",
                      std::string(Declaration) +
                          "<!DOCTYPE vantrel-configuration [<!ENTITY a \"&b;\"><!ENTITY b "
                          "\"&a;\">]>\n<vantrel-configuration>" +
                          OneGroup(Service("Spooler", "&a;", "")) + "</vantrel-configuration>\n");

    // External entities are never fetched: the references give nothing.
    corpus.loads("external-entity-file",
                 std::string(Declaration) +
                     "<!DOCTYPE vantrel-configuration [<!ENTITY secret SYSTEM "
                     "\"file:///C:/windows/win.ini\">]>\n<vantrel-configuration>" +
                     OneGroup(Service("Spooler", "Print&secret; Spooler", "")) + "</vantrel-configuration>\n",
                 SpoolerSettings());
    // The DTD named by SYSTEM is not read either. Because the document then has an external
    // subset, the undeclared &fromTheDtd; is no error, unlike "undefined-entity", and simply drops
    // out, leaving "Print Spooler".
    corpus.loads("external-dtd",
                 std::string(Declaration) +
                     "<!DOCTYPE vantrel-configuration SYSTEM \"http://127.0.0.1:9/vantrel.dtd\">\n"
                     "<vantrel-configuration>" +
                     OneGroup(Service("Spooler", "Print&fromTheDtd; Spooler", "")) +
                     "</vantrel-configuration>\n",
                 SpoolerSettings());
    // An entity declared in the internal subset expands as usual: "&svc;" gives "Spooler" and
    // "Print &svc;" gives "Print Spooler".
    corpus.loads("internal-entity",
                 std::string(Declaration) +
                     "<!DOCTYPE vantrel-configuration [<!ENTITY svc \"Spooler\">]>\n<vantrel-configuration>" +
                     OneGroup(Service("&svc;", "Print &svc;", "")) + "</vantrel-configuration>\n",
                 SpoolerSettings());
}

void AddEncodings(CorpusBuilder& corpus)
{
    // Each byte sequence goes into the display name of an otherwise good document, and each is
    // tested through the file route only.
    const struct {
        const char* name;
        const char* bytes;
    } invalid[] = {
        {"utf8-lone-continuation", "\x80"},
        {"utf8-overlong", "\xC0\xAF"},
        {"utf8-encoded-surrogate", "\xED\xA0\x80"},
        {"utf8-truncated-sequence", "\xE2\x82"},
        {"utf8-ff-byte", "\xFF"},
    };
    for (const auto& bad : invalid) {
        corpus.fileOnly(bad.name,
                        Root(OneGroup(Service("Spooler", std::string("Print") + bad.bytes + " Spooler", ""))),
                        Outcome::Unreadable);
    }
    // The import reads bytes up to the first NUL: UTF-16 text ends after its first character.
    const std::wstring wide = L"\xFEFF" + Widen(Root(OneGroup(SpoolerXml)));
    // The bytes carry no terminator; ASCII text in UTF-16 has a zero byte in every character, so a
    // NUL comes within the first few bytes.
    const std::vector<BYTE> utf16 = Utf16Bytes(wide, false);
    corpus.fileOnly("utf16-file", std::string(utf16.begin(), utf16.end()), Outcome::Unreadable);
    // The declared encoding makes byte E9 read as a single Latin-1 character, so the expected
    // display name ends in U+00E9.
    corpus.fileOnly("latin1-declared",
                    "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<vantrel-configuration>" +
                        OneGroup(Service("Spooler", "Caf\xE9", "")) + "</vantrel-configuration>\n",
                    Outcome::Loads, Settings({ServiceSpecification(L"Spooler", L"Caf\u00E9", L"")}));
}

void AddRegistryValues(CorpusBuilder& corpus)
{
    const std::string good = Root(OneGroup(SpoolerXml));
    // The good document in UTF-16, used by the type cases below so that only the value type
    // differs.
    const std::wstring wide = Widen(good);
    // The conversion to UTF-8 puts the replacement character in place of a lone surrogate.
    std::wstring lone = Widen(Root(OneGroup(Service("Spooler", "Print Spooler", ""))));
    lone.replace(lone.find(L"Print"), 5, L"Pr\xD800nt");
    corpus.registryOnly("lone-surrogate", REG_SZ, Utf16Bytes(lone, true), Outcome::Loads,
                        Settings({ServiceSpecification(L"Spooler", L"Pr\uFFFDnt Spooler", L"")}));
    // This case and the next three hold the good document, or a number, in non-REG_SZ values, and
    // every one of them is expected to be unreadable.
    corpus.registryOnly("binary-type", REG_BINARY, std::vector<BYTE>(good.begin(), good.end()),
                        Outcome::Unreadable);
    corpus.registryOnly("expand-sz-type", REG_EXPAND_SZ, Utf16Bytes(wide, true), Outcome::Unreadable);
    // Appending L'\0' before the terminator gives the double NUL that ends a REG_MULTI_SZ value.
    corpus.registryOnly("multi-sz-type", REG_MULTI_SZ, Utf16Bytes(wide + L'\0', true), Outcome::Unreadable);
    const DWORD number = 0x12345678;
    const BYTE* numberBytes = reinterpret_cast<const BYTE*>(&number);
    corpus.registryOnly("dword-type", REG_DWORD, std::vector<BYTE>(numberBytes, numberBytes + sizeof number),
                        Outcome::Unreadable);
    // Leaving out the terminator and adding one stray byte gives an odd byte count; the value is
    // still expected to load as the spooler settings.
    std::vector<BYTE> odd = Utf16Bytes(wide, false);
    odd.push_back('x');
    corpus.registryOnly("no-terminator-odd-length", REG_SZ, odd, Outcome::Loads, SpoolerSettings());
}

void AddEmbeddedNuls(CorpusBuilder& corpus)
{
    const std::string good = Root(OneGroup(SpoolerXml));
    // Everything after the NUL, including the unclosed "<junk", is expected to be ignored.
    corpus.loads("nul-after-root", good + std::string(1, '\0') + "<junk", SpoolerSettings());
    std::string cut = Root(OneGroup(Service("Spooler", "Print", "")));
    // find("Print") + 5 is just past "Print", so the NUL lands inside the display name; the text
    // read ends there with elements still open, which makes it unreadable.
    cut.insert(cut.find("Print") + 5, std::string(1, '\0') + " Spooler");
    corpus.unreadable("nul-inside-a-name", cut);
}

void AddHotKeys(CorpusBuilder& corpus)
{
    // The expected values show that numbers out of range become 0x7FFFFFFF, "-1" becomes
    // 0xFFFFFFFF, and a leading blank and "+" are accepted. Reading stops at the first non-digit,
    // so "0x10041" gives 0 and " +196691xyz" gives 196691; 131072 is expected to give 0.
    const struct {
        const char* name;
        const char* text;
        uint32_t packed;
        bool survivesDone; // a key the hot-key control can show as it is
    } keys[] = {
        {"hotkey-uint32-max", "4294967295", 0x7FFFFFFF, false},
        {"hotkey-minus-one", "-1", 0xFFFFFFFF, false},
        {"hotkey-letter-alone", "65", 65, false},
        {"hotkey-twenty-digits", "99999999999999999999", 0x7FFFFFFF, false},
        {"hotkey-trailing-junk", " +196691xyz", 196691, true},
        {"hotkey-hex", "0x10041", 0, true},
        {"hotkey-modifiers-only", "131072", 0, true},
        {"hotkey-norepeat-win-f12", "1074397307", 0x400A007B, false},
    };
    for (const auto& key : keys) {
        HostileCase& hostile =
            corpus.loads(key.name, Root(OneGroup(SpoolerXml) + "<hotkey>" + key.text + "</hotkey>\n"),
                         WithHotKey(key.packed));
        // This is set through the reference before the next loads call can move the vector.
        hostile.survivesDone = key.survivesDone;
    }
    // The expected hot key is 0, so the second element's 196691 is not the value taken.
    corpus.loads("hotkey-repeated",
                 Root(OneGroup(SpoolerXml) + "<hotkey>abc</hotkey><hotkey>196691</hotkey>\n"), WithHotKey(0));
}

void AddThousands(CorpusBuilder& corpus)
{
    std::string services;
    std::vector<ServiceSpecification> expected;
    // Names run from Svc00000 to Svc04999 through %05d and display names from "Service 0" to
    // "Service 4999". The expected entry sets only the name and display name, matching the empty
    // machine element.
    for (int i = 0; i < 5000; ++i) {
        char name[32], display[32];
        std::snprintf(name, sizeof name, "Svc%05d", i);
        std::snprintf(display, sizeof display, "Service %d", i);
        services += Service(name, display, "");
        ServiceSpecification entry;
        entry.name = Windows::UTF8ToUnicode(name);
        entry.displayName = Windows::UTF8ToUnicode(display);
        expected.push_back(entry);
    }
    corpus.loads("five-thousand-services", Root(OneGroup(services)), Settings(expected));

    std::string groups;
    Configuration manyGroups;
    // Each of the 2000 groups holds the spooler and Windows Time on its own machine, far0 to
    // far1999; the selection names the last group.
    for (int i = 0; i < 2000; ++i) {
        const std::string name = "group " + std::to_string(i);
        groups += Group(name, SpoolerXml + Service("W32Time", "Windows Time", "far" + std::to_string(i)));
        ServiceGroup group;
        group.name = Windows::UTF8ToUnicode(name);
        group.services = {ServiceSpecification(L"Spooler", L"Print Spooler", L""),
                          ServiceSpecification(L"W32Time", L"Windows Time", L"far" + std::to_wstring(i))};
        manyGroups.groups().push_back(group);
    }
    manyGroups.selectedGroup() = L"group 1999";
    corpus.loads("two-thousand-groups", Root(Groups(groups) + Selected("group 1999")), manyGroups);

    // Duplicates are kept: the expected list holds 3000 equal entries, none merged.
    corpus.loads("same-service-3000-times", Root(OneGroup(Repeat(SpoolerXml, 3000))),
                 Settings(std::vector<ServiceSpecification>(
                     3000, ServiceSpecification(L"Spooler", L"Print Spooler"))));
}

void AddNames(CorpusBuilder& corpus)
{
    // The predefined references decode the name to a<b>c&d"e'f and the machine to host&co. The
    // display name is two CDATA sections, one ending in "]]" and one holding ">", which join into
    // "<Print> & \"Spooler\" ]]>".
    corpus.loads("xml-specials",
                 Root(OneGroup(Service("a&lt;b&gt;c&amp;d&quot;e&apos;f",
                                       "<![CDATA[<Print> & \"Spooler\" ]]]]><![CDATA[>]]>", "host&amp;co"))),
                 Settings({ServiceSpecification(L"a<b>c&d\"e'f", L"<Print> & \"Spooler\" ]]>", L"host&co")}));

    // Outside the Basic Multilingual Plane, raw and as character references; direction and joiner marks.
    corpus.loads("non-bmp",
                 Root(OneGroup(Service("\xF0\x9F\x98\x80svc\xF0\xA0\x80\x80",
                                       "&#x1F600; &#119070; \xE2\x80\xAE"
                                       "rtl\xE2\x80\xAC \xE2\x80\x8D\xEF\xBB\xBF"
                                       "e\xCC\x81",
                                       "\xF0\x9D\x84\x9E"))),
                 Settings({ServiceSpecification(L"\U0001F600svc\U00020000",
                                                L"\U0001F600 \U0001D11E \u202Ertl\u202C \u200D\uFEFFe\u0301",
                                                L"\U0001D11E")}));

    // printf-style sequences in the service fields, the group name and the selection must come
    // through as plain text.
    Configuration formats = Settings({ServiceSpecification(L"%s%n%x", L"%ls%n%%%", L"%08x%n")});
    formats.groups()[0].name = L"%s%n";
    formats.selectedGroup() = L"%s%n";
    corpus.loads("format-specifiers",
                 Root(Groups(Group("%s%n", Service("%s%n%x", "%ls%n%%%", "%08x%n"))) + Selected("%s%n")),
                 formats);

    // Line ends arrive as line feeds; a text of white space alone is no text.
    corpus.loads("whitespace-names",
                 Root(OneGroup(Service("  Spooler  ", "Print\tSpooler\r\nsecond line", " \t "))),
                 Settings({ServiceSpecification(L"  Spooler  ", L"Print\tSpooler\nsecond line", L"")}));

    // Empty child elements and a bare <service/> each still give an entry, so two default
    // specifications are expected.
    corpus.loads("empty-fields",
                 Root(OneGroup("<service><name/><display-name/><machine/></service><service/>")),
                 Settings({ServiceSpecification(), ServiceSpecification()}));

    // Machine names shaped like paths, device names and loopback hosts are expected back exactly
    // as written.
    const char* machines[] = {"\\\\?\\C:\\", "..\\..\\", "localhost", "127.0.0.1", "\\\\.\\pipe\\vantrel"};
    std::string services;
    std::vector<ServiceSpecification> expected;
    for (const char* machine : machines) {
        services += Service("Spooler", "Print Spooler", machine);
        ServiceSpecification entry(L"Spooler", L"Print Spooler");
        entry.machine = Windows::UTF8ToUnicode(machine);
        expected.push_back(entry);
    }
    corpus.loads("odd-machines", Root(OneGroup(services)), Settings(expected));
}

void AddStructures(CorpusBuilder& corpus)
{
    // Only groups|group|services|* counts; an entry element of another name still counts.
    corpus.loads(
        "misplaced-elements",
        Root("<services>" + Service("Stray1", "Stray", "") + "</services>\n" +
             Group("stray group", Service("Stray2", "Stray", "")) + Service("Stray3", "Stray", "") +
             Groups("<group><name>g</name>" + Service("Stray4", "Stray", "") + "<services>" + SpoolerXml +
                    "<thing><name>W32Time</name><display-name>Windows Time</display-name></thing>"
                    "</services></group>") +
             Selected("g")),
        Settings({ServiceSpecification(L"Spooler", L"Print Spooler", L""),
                  ServiceSpecification(L"W32Time", L"Windows Time", L"")}));

    // A flag element's presence turns its option on whatever its text says ("no", "false", "0").
    // Inside show|services only start appears, so the other four actions are off, and show without
    // its menu entries turns those four off.
    Configuration flags = SpoolerSettings();
    flags.startOnLogon() = true;
    flags.disableNotifications() = true;
    flags.showSmallIcons() = true;
    flags.showStop() = flags.showRestart() = flags.showPause() = flags.showResume() = false;
    flags.showConfigure() = flags.showAllServices() = flags.showTools() = flags.showAbout() = false;
    corpus.loads(
        "flags-with-content",
        Root(OneGroup(SpoolerXml) +
             "<start-on-logon>no</start-on-logon><disable-notifications>false</disable-notifications>"
             "<show-small-icons>0</show-small-icons><show><services><start>no</start></services></show>\n"),
        flags);

    // Without show|services the five actions keep their default; the four menu entries are gone.
    Configuration noMenuEntries = SpoolerSettings();
    noMenuEntries.showConfigure() = noMenuEntries.showAllServices() = false;
    noMenuEntries.showTools() = noMenuEntries.showAbout() = false;
    corpus.loads("show-empty", Root(OneGroup(SpoolerXml) + "<show/>\n"), noMenuEntries);

    // Ten thousand unknown attributes, a0 to a9999, on the root are expected to be ignored.
    std::string attributes;
    for (int i = 0; i < 10000; ++i)
        attributes += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
    corpus.loads("many-attributes",
                 std::string(Declaration) + "<vantrel-configuration" + attributes + ">" +
                     OneGroup(SpoolerXml) + "</vantrel-configuration>\n",
                 SpoolerSettings());

    // Comments and processing instructions may sit anywhere, even inside text: "g<!-- d -->" gives
    // "g" and "Spo<!-- e -->oler" gives "Spooler".
    corpus.loads(
        "comments-and-instructions",
        std::string(Declaration) +
            "<!-- a --><?vantrel x?><vantrel-configuration><!-- b --><groups><?pi?><group><!-- c --><name>g"
            "<!-- d --></name><services><service><name>Spo<!-- e -->oler</name><display-name>Print "
            "Spooler</display-name><?pi?><machine/></service></services></group></groups><selected-group>"
            "g</selected-group></vantrel-configuration><!-- f -->\n",
        SpoolerSettings());

    // A selected name that names no group: the first group is selected, so the menu and the dialog work.
    Configuration unmatched = SpoolerSettings();
    corpus.loads("selected-group-missing", Root(Groups(Group("g", SpoolerXml)) + Selected("nope")),
                 unmatched);

    // Groups from two separate groups elements are both kept, in document order, and "second"
    // stays selected.
    Configuration twoLists;
    for (const wchar_t* name : {L"first", L"second"}) {
        ServiceGroup group;
        group.name = name;
        group.services = {ServiceSpecification(L"Spooler", L"Print Spooler", L"")};
        twoLists.groups().push_back(group);
    }
    twoLists.selectedGroup() = L"second";
    corpus.loads(
        "two-groups-elements",
        Root(Groups(Group("first", SpoolerXml)) + Groups(Group("second", SpoolerXml)) + Selected("second")),
        twoLists);
}

} // namespace

// Themes run in a fixed order, so a case's index stays the same from one call to the next; the
// vector is moved out, not copied.
std::vector<HostileCase> HostileCorpus()
{
    CorpusBuilder corpus;
    AddMalformed(corpus);
    AddWrongRoots(corpus);
    AddSizes(corpus);
    AddNesting(corpus);
    AddEntities(corpus);
    AddEncodings(corpus);
    AddRegistryValues(corpus);
    AddEmbeddedNuls(corpus);
    AddHotKeys(corpus);
    AddThousands(corpus);
    AddNames(corpus);
    AddStructures(corpus);
    return std::move(corpus.cases);
}

// A case without its own registry value stores its document widened to UTF-16 as a terminated
// REG_SZ value.
RegistryValue RegistryFormOf(const HostileCase& hostile)
{
    if (hostile.registry)
        return *hostile.registry;
    return RegistryValue{REG_SZ, Utf16Bytes(Widen(hostile.document), true)};
}

// Returns one path per case in corpus order, so index i belongs to case i. Cases without a file,
// and files whose stream failed, get an empty path. Binary mode keeps every byte as built, NULs
// and bare line feeds included.
std::vector<std::wstring> WriteCorpusFiles(const std::vector<HostileCase>& corpus, const std::wstring& folder)
{
    std::vector<std::wstring> paths;
    for (const HostileCase& hostile : corpus) {
        if (hostile.fileOutcome == Outcome::Absent) {
            paths.emplace_back();
            continue;
        }
        std::wstring path = folder + L"\\" + Windows::UTF8ToUnicode(hostile.name) + L".xml";
        std::ofstream file(path.c_str(), std::ios::binary);
        file.write(hostile.document.data(), static_cast<std::streamsize>(hostile.document.size()));
        paths.push_back(file ? path : std::wstring());
    }
    return paths;
}

// Empty paths stand for cases that have no file, so they are skipped; the result of DeleteFileW is
// not checked.
void RemoveCorpusFiles(const std::vector<std::wstring>& paths)
{
    for (const std::wstring& path : paths) {
        if (!path.empty())
            DeleteFileW(path.c_str());
    }
}

const char* OutcomeName(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Loads:
        return "loads";
    case Outcome::Unreadable:
        return "unreadable";
    case Outcome::TooLarge:
        return "too large";
    case Outcome::Absent:
        return "absent";
    }
    // Every enumerator returns inside the switch; "?" covers a value that matches none of them.
    return "?";
}

} // namespace Reliability
