/*
 * Tests how Configuration is written to its XML document and read back from it, both as text and
 * through files. SettingsText gives the document of a configuration, fromXml reads a document into
 * an existing object, and saveToFile and loadFromFile add the file layer. The tests check the
 * exact bytes, round trips, how odd or unknown content is read, and that a failed read leaves the
 * configuration as it was. TempFolder gives each file test its own folder, and TraceCapture lets a
 * test check the text of a failure's trace.
 */
#include "app/Configuration.h"
#include "foundation/Error.h"
#include "foundation/Sentries.h"
#include "foundation/XMLNode.h"
#include "tests/app/ConfigurationSamples.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TraceCapture.h"

#include <windows.h>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Every written document begins with the declaration and then the opening root tag, each on its
// own line.
const char* const kRootStart = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<vantrel-configuration>\n";
const char* const kRootEnd = "</vantrel-configuration>\n";

class TempFolder {
public:
    // Each instance gets a new folder. file() only records a path inside it and creates nothing.
    // The destructor deletes each recorded file before removing the folder, because
    // RemoveDirectoryW succeeds only on an empty folder.
    TempFolder() : _path(TraceCapture::MakeTempFolder(L"vantrel_config_")) {}
    ~TempFolder()
    {
        for (const std::wstring& file : _files)
            DeleteFileW(file.c_str());
        RemoveDirectoryW(_path.c_str());
    }
    std::wstring file(const wchar_t* name)
    {
        _files.push_back(_path + L"\\" + name);
        return _files.back();
    }

private:
    std::wstring _path;
    std::vector<std::wstring> _files;
};

} // namespace

TEST(ConfigurationXml, SpoolerDocumentByteForByte)
{
    EXPECT_EQ(JoinLines("\n"), SettingsText(SpoolerConfiguration()));
}

TEST(ConfigurationXml, OptionalElementsInTheirPlaces)
{
    // Even with no groups the document keeps an empty <groups/>. The optional elements appear only
    // when set, in this order, and <show> lists just the entries still shown.
    Configuration configuration = BusyConfiguration();
    configuration.groups().clear();
    configuration.selectedGroup() = L"x";
    const std::string expected = std::string(kRootStart) +
                                 "<groups/>\n<selected-group>x</selected-group>\n<start-on-logon/>\n"
                                 "<disable-notifications/>\n<show-small-icons/>\n<hotkey>196691</hotkey>\n"
                                 "<show>\n<services>\n<start/>\n<restart/>\n<pause/>\n</services>\n"
                                 "<configure/>\n<all-services/>\n<about/>\n</show>\n" +
                                 kRootEnd;
    EXPECT_EQ(expected, SettingsText(configuration));
}

TEST(ConfigurationXml, RoundTripKeepsEveryField)
{
    struct Case {
        const char* what;
        Configuration configuration;
    } cases[] = {
        {"default", Configuration()},
        {"spooler", SpoolerConfiguration()},
        {"busy", BusyConfiguration()},
    };
    for (const Case& c : cases) {
        Configuration back;
        // The field starts at the opposite value, so a reader that left it untouched would fail
        // the comparison.
        back.startOnLogon() = !c.configuration.startOnLogon(); // fromXml sets it explicitly
        back.fromXml(SettingsText(c.configuration));
        ExpectSameConfiguration(c.configuration, back, c.what);
        // Writing the read-back configuration must give the same text again, with nothing
        // reordered or escaped differently.
        EXPECT_EQ(SettingsText(c.configuration), SettingsText(back)) << c.what;
    }
}

// The watch option is a presence element of its own: a document without it (every document written before
// it existed) reads as not watching; one with it round-trips; and a document with it, or with an element a
// later version may add, still reads every other setting, since readers pass over what they do not know.
TEST(ConfigurationXml, TheWatchOptionIsReadWrittenAndPassedOverByOtherReaders)
{
    Configuration old = SpoolerConfiguration();
    Configuration read;
    // The flag is set beforehand so that the reader must clear it when the element is absent,
    // rather than keep the old value.
    read.watchServices() = true;
    read.fromXml(SettingsText(old));
    EXPECT_FALSE(read.watchServices());

    Configuration watching = SpoolerConfiguration();
    watching.watchServices() = true;
    const std::string document = SettingsText(watching);
    EXPECT_NE(document.find("<watch-services/>\n"), std::string::npos) << document;
    Configuration back;
    back.fromXml(document);
    ExpectSameConfiguration(watching, back, "watching");

    // What a reader that does not know the element makes of it: the same as of any unknown element.
    std::string withFuture = document;
    // 17 is the length of "<watch-services/>", so the unknown element takes exactly its place.
    withFuture.replace(withFuture.find("<watch-services/>"), 17, "<some-later-option/>");
    Configuration future;
    future.fromXml(withFuture);
    // The unknown element must be ignored, so the result must equal the watching configuration
    // with watching turned off.
    watching.watchServices() = false;
    ExpectSameConfiguration(watching, future, "unknown element");
}

TEST(ConfigurationXml, ControlCharactersInANameDoNotMakeTheDocumentUnreadable)
{
    Configuration configuration;
    ServiceGroup group;
    // \x01 and \x1B are control characters that XML 1.0 text cannot hold, while the tab is
    // allowed.
    group.services.push_back(ServiceSpecification(L"Odd\x01Name", L"Tab\there\x1B[31m", L""));
    configuration.setGroup(group);
    Configuration back;
    back.fromXml(SettingsText(configuration)); // throws when the document cannot be read back
    ServiceGroup read;
    ASSERT_TRUE(back.findSelectedGroup(read));
    ASSERT_EQ(1u, read.services.size());
    // The expected values show that the disallowed characters are dropped and the tab is kept.
    EXPECT_EQ(L"OddName", read.services[0].name);
    EXPECT_EQ(L"Tab\there[31m", read.services[0].displayName);
}

TEST(ConfigurationXml, ReaderCases)
{
    // Wraps a body in the declaration and the root element; the first case passes a bare empty
    // root instead.
    auto doc = [](const std::string& body) { return std::string(kRootStart) + body + kRootEnd; };
    struct Case {
        const char* what;
        std::string document;
        std::function<void(const Configuration&)> check;
    } cases[] = {
        {"just the root", "<vantrel-configuration/>",
         [](const Configuration& c) { ExpectSameConfiguration(Configuration(), c, "just the root"); }},
        {"empty show: the actions stay, the menu entries go", doc("<show/>"),
         [](const Configuration& c) {
             // An empty <show> keeps the five service actions shown but hides configure, all
             // services, tools and about, which show only when they are named.
             EXPECT_TRUE(c.showStart() && c.showStop() && c.showRestart() && c.showPause() && c.showResume());
             EXPECT_FALSE(c.showConfigure() || c.showAllServices() || c.showTools() || c.showAbout());
         }},
        {"empty show/services", doc("<show><services/></show>"),
         [](const Configuration& c) {
             // An empty <services> inside <show> hides the actions as well, and it is written back
             // as <services/> so that the same settings read back.
             EXPECT_FALSE(c.showStart() || c.showStop() || c.showRestart() || c.showPause() ||
                          c.showResume() || c.showConfigure() || c.showAllServices() || c.showTools() ||
                          c.showAbout());
             EXPECT_NE(std::string::npos, SettingsText(c).find("<show>\n<services/>\n</show>\n"));
         }},
        {"show without services", doc("<show><tools/></show>"),
         [](const Configuration& c) {
             // Without <services> the actions default to shown, and <tools/> turns on just that
             // one menu entry.
             EXPECT_TRUE(c.showStart() && c.showStop() && c.showRestart() && c.showPause() && c.showResume());
             EXPECT_TRUE(c.showTools());
             EXPECT_FALSE(c.showConfigure() || c.showAllServices() || c.showAbout());
         }},
        {"start-on-login", doc("<start-on-login/>"),
         [](const Configuration& c) {
             EXPECT_TRUE(c.startOnLogon());
             // <start-on-login/> is read as the same setting, but the written document uses
             // <start-on-logon/> and never the word "login".
             EXPECT_NE(std::string::npos, SettingsText(c).find("<start-on-logon/>"));
             EXPECT_EQ(std::string::npos, SettingsText(c).find("login"));
         }},
        {"presence counts, not content",
         doc("<start-on-logon>no</start-on-logon><show-small-icons>0</show-small-icons>"),
         [](const Configuration& c) { EXPECT_TRUE(c.startOnLogon() && c.showSmallIcons()); }},
        {"any element name under services",
         doc("<groups><group><name>g</name><services><svc><machine>m</machine><name>n</name></svc>"
             "<service/></services></group></groups>"),
         [](const Configuration& c) {
             // Any element under <services> counts as a service, and the order of its children
             // does not matter; an empty one gives a default specification.
             ASSERT_EQ(1u, c.groups().size());
             EXPECT_EQ(L"g", c.groups()[0].name);
             ASSERT_EQ(2u, c.groups()[0].services.size());
             EXPECT_EQ(ServiceSpecification(L"n", L"", L"m"), c.groups()[0].services[0]);
             EXPECT_EQ(ServiceSpecification(), c.groups()[0].services[1]);
         }},
        {"two groups elements, nameless group",
         doc("<groups><group><name>a</name></group></groups><junk><group/></junk>"
             "<groups><group><services><service><name>s</name></service></services></group></groups>"),
         [](const Configuration& c) {
             // Groups from every <groups> element are gathered in order, a <group> under an
             // unknown element is skipped, and a group without <name> gets an empty name.
             ASSERT_EQ(2u, c.groups().size());
             EXPECT_EQ(L"a", c.groups()[0].name);
             EXPECT_TRUE(c.groups()[0].services.empty());
             EXPECT_EQ(L"", c.groups()[1].name);
             ASSERT_EQ(1u, c.groups()[1].services.size());
             EXPECT_EQ(L"s", c.groups()[1].services[0].name);
         }},
        {"white space around texts",
         doc("<selected-group>  Lab\n</selected-group><groups><group><name>\n  \n</name></group>"
             "<group><name>  Lab\n</name></group></groups>"),
         [](const Configuration& c) {
             // Texts are kept exactly as written, except that a name made only of white space
             // reads as empty.
             EXPECT_EQ(L"  Lab\n", c.selectedGroup());
             EXPECT_EQ(L"", c.groups().at(0).name);
             EXPECT_EQ(L"  Lab\n", c.groups().at(1).name);
         }},
        // A selected group that names no group would leave the menu empty for good.
        {"selected group names no group",
         doc("<groups><group><name>g</name></group><group><name>h</name></group></groups>"
             "<selected-group>nope</selected-group>"),
         [](const Configuration& c) {
             // A selected name that matches no group is replaced by the first group's name, "g",
             // so the lookup succeeds.
             EXPECT_EQ(L"g", c.selectedGroup());
             Vantrel::ServiceGroup group;
             EXPECT_TRUE(c.findSelectedGroup(group));
         }},
        {"no selected group beside a named group", doc("<groups><group><name>g</name></group></groups>"),
         [](const Configuration& c) { EXPECT_EQ(L"g", c.selectedGroup()); }},
        {"selected group names the second group, differing in case from the first",
         doc("<groups><group><name>G</name></group><group><name>g</name></group></groups>"
             "<selected-group>g</selected-group>"),
         [](const Configuration& c) { EXPECT_EQ(L"g", c.selectedGroup()); }},
        {"a selected name and no groups at all", doc("<selected-group>Lab</selected-group>"),
         [](const Configuration& c) {
             // When there are no groups at all, the selected name is kept as written.
             EXPECT_EQ(L"Lab", c.selectedGroup());
             EXPECT_TRUE(c.groups().empty());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case reads into the busy configuration with startOnLogon turned off, so a check
        // passes only if fromXml replaces every field instead of merging; "just the root" must
        // give the defaults.
        Configuration configuration = BusyConfiguration();
        configuration.startOnLogon() = false;
        configuration.fromXml(c.document);
        c.check(configuration);
    }
}

TEST(ConfigurationXml, HotKeyTexts)
{
    struct Case {
        const char* text;
        uint16_t virtualKey;
        uint16_t modifiers;
    } cases[] = {
        {"196691", 0x53, 0x0003},
        {"abc", 0, 0},
        {"", 0, 0},
        {"  65abc", 65, 0},
        {"-1", 0xFFFF, 0xFFFF},
        {"99999999999", 0xFFFF, 0x7FFF},
        {"4294967296", 0xFFFF, 0x7FFF},
        {"-99999999999", 0, 0x8000},
    };
    for (const Case& c : cases) {
        Configuration configuration;
        // The expected values match a signed 32-bit parse that skips leading blanks, stops at the
        // first non-digit and saturates: "-1" gives all ones, anything above the range gives
        // 0x7FFFFFFF and anything below gives 0x80000000. The key is the low 16 bits and the
        // modifiers are the high 16 bits.
        configuration.fromXml(std::string("<vantrel-configuration><hotkey>") + c.text +
                              "</hotkey></vantrel-configuration>");
        EXPECT_EQ(c.virtualKey, configuration.hotKey().virtualKey) << c.text;
        EXPECT_EQ(c.modifiers, configuration.hotKey().modifiers) << c.text;
    }
}

TEST(ConfigurationXml, BadDocumentsLeaveTheConfigurationUnchanged)
{
    std::string deep;
    // Builds a nesting 100,000 deep that never closes, for the "deep and unclosed" case.
    for (int i = 0; i < 100000; ++i)
        deep += "<a>";
    struct Case {
        const char* what;
        std::string document;
        const wchar_t* error;
    } cases[] = {
        {"malformed", "<vantrel-configuration><groups></vantrel-configuration>", L"Invalid/unrecognized XML"},
        {"another root", "<settings><groups/></settings>", L"Invalid XML"},
        {"empty text", "", L"Invalid XML"},
        {"NUL first", std::string("\0<vantrel-configuration/>", 25), L"Invalid XML"},
        {"NUL inside", std::string("<vantrel-configuration>\0</vantrel-configuration>", 48),
         L"Invalid/unrecognized XML"},
        {"white space only", " \n ", L"Invalid/unrecognized XML"},
        {"invalid UTF-8",
         "<vantrel-configuration><selected-group>\xc0\xaf</selected-group></vantrel-configuration>",
         L"Invalid/unrecognized XML"},
        {"unknown encoding", "<?xml version=\"1.0\" encoding=\"koi8-r\"?><vantrel-configuration/>",
         L"Invalid/unrecognized XML"},
        {"entity bomb",
         "<!DOCTYPE vantrel-configuration [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">"
         "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
         "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
         "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
         "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">"
         "<!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">]>"
         "<vantrel-configuration><selected-group>&f;</selected-group></vantrel-configuration>",
         L"Invalid/unrecognized XML"},
        {"deep and unclosed", "<vantrel-configuration>" + deep, L"Invalid/unrecognized XML"},
        {"text without element", "just words", L"Invalid/unrecognized XML"},
    };
    // The explicit lengths 25 and 48 above keep the NUL characters, which a plain literal would
    // end at. Each case must throw a non-fatal Error with the listed message and must leave its
    // copy of the busy configuration exactly as it was.
    const Configuration before = BusyConfiguration();
    for (const Case& c : cases) {
        Configuration configuration = before;
        EXPECT_EQ(std::make_pair(std::wstring(c.error), false),
                  ErrorOf([&] { configuration.fromXml(c.document); }))
            << c.what;
        ExpectSameConfiguration(before, configuration, c.what);
    }
}

TEST(ConfigurationXml, DeepUnknownElementsAreIgnored)
{
    std::string deep;
    // Builds 60,000 nested unknown elements that do close, placed before the one known element.
    for (int i = 0; i < 60000; ++i)
        deep += "<x>";
    for (int i = 0; i < 60000; ++i)
        deep += "</x>";
    Configuration configuration;
    configuration.fromXml("<vantrel-configuration>" + deep +
                          "<selected-group>s</selected-group>"
                          "</vantrel-configuration>");
    // The reader gets past the whole nesting and still finds the <selected-group> that follows it.
    EXPECT_EQ(L"s", configuration.selectedGroup());
}

TEST(ConfigurationFile, ExportIsTheDocumentWithCrLf)
{
    TempFolder folder;
    const std::wstring path = folder.file(L"export.xml");
    // A file export writes the same document as SettingsText, with "\r\n" line ends.
    SpoolerConfiguration().saveToFile(path);
    EXPECT_EQ(JoinLines("\r\n"), ReadBytes(path));

    Configuration busy = BusyConfiguration();
    busy.saveToFile(path);
    Configuration imported;
    imported.loadFromFile(path);
    ExpectSameConfiguration(busy, imported, "import");
}

TEST(ConfigurationFile, ImportLimitsAndFailures)
{
    TraceCapture trace;
    TempFolder folder;
    const Configuration before = BusyConfiguration();
    const std::string spooler = SettingsText(SpoolerConfiguration());

    // Padding inside the root keeps the document valid at any size.
    auto padded = [&](size_t size) {
        std::string text = spooler;
        const std::string end = kRootEnd;
        text.insert(text.size() - end.size(), size - text.size(), ' ');
        return text;
    };
    const std::wstring exact = folder.file(L"exact.xml");
    // Exactly 1,048,576 bytes still loads and replaces the busy configuration with the spooler
    // one, while one byte more is refused below.
    WriteBytes(exact, padded(1048576));
    Configuration configuration = before;
    EXPECT_EQ(std::make_pair(std::wstring(L"(no error)"), false),
              ErrorOf([&] { configuration.loadFromFile(exact); }));
    ExpectSameConfiguration(SpoolerConfiguration(), configuration, "1 MiB");

    const std::wstring tooLarge = folder.file(L"large.xml");
    WriteBytes(tooLarge, padded(1048577));
    configuration = before;
    EXPECT_EQ(std::make_pair(std::wstring(L"This file is too large"), false),
              ErrorOf([&] { configuration.loadFromFile(tooLarge); }));
    // The refusal is traced with the text of the expression that failed.
    EXPECT_TRUE(trace.containsText(L"[ Expression = \"This file is too large\" ]"));
    ExpectSameConfiguration(before, configuration, "too large");

    const std::wstring nulInside = folder.file(L"zero-byte.xml");
    // Bytes after a NUL that follows the document are ignored, so the load succeeds.
    WriteBytes(nulInside, std::string(spooler) + '\0' + "<junk>");
    configuration = before;
    EXPECT_EQ(std::make_pair(std::wstring(L"(no error)"), false),
              ErrorOf([&] { configuration.loadFromFile(nulInside); }));
    ExpectSameConfiguration(SpoolerConfiguration(), configuration, "NUL after the document");

    const std::wstring empty = folder.file(L"empty.xml");
    WriteBytes(empty, "");
    const std::wstring locked = folder.file(L"locked.xml");
    WriteBytes(locked, spooler);
    // The file is opened with share mode 0, so while this handle lives loadFromFile cannot open it
    // and reports it as unreadable.
    Windows::FileHandleSentry lock(
        CreateFileW(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(lock);
    const std::wstring missing = folder.file(L"missing.xml");
    struct Case {
        const char* what;
        std::wstring path;
        const wchar_t* error;
    } cases[] = {
        {"missing", missing, L"Unable to read the file"},
        {"opened by another without sharing", locked, L"Unable to read the file"},
        {"a folder", TraceCapture::MakeTempFolder(L"vantrel_config_dir_"), L"Unable to read the file"},
        {"empty file", empty, L"Invalid XML"},
    };
    // A missing file, a locked file and a folder all give "Unable to read the file", an empty file
    // fails like an empty text, and none of them changes the configuration.
    for (const Case& c : cases) {
        configuration = before;
        EXPECT_EQ(std::make_pair(std::wstring(c.error), false),
                  ErrorOf([&] { configuration.loadFromFile(c.path); }))
            << c.what;
        ExpectSameConfiguration(before, configuration, c.what);
    }
    // TempFolder does not know about the folder made for the third case, so it is removed here.
    RemoveDirectoryW(cases[2].path.c_str());
}

TEST(ConfigurationFile, ExportFailures)
{
    TraceCapture trace;
    TempFolder folder;
    const Configuration configuration = SpoolerConfiguration();
    // This path lies inside a folder that is never created.
    const std::wstring noFolder = folder.file(L"missing") + L"\\export.xml";
    // Export failures are fatal, unlike the import failures above; an empty path fails the same
    // way and is traced as the failed check on fileName.
    EXPECT_EQ(std::make_pair(std::wstring(L"Unable to open the file"), true),
              ErrorOf([&] { configuration.saveToFile(noFolder); }));
    EXPECT_EQ(std::make_pair(std::wstring(L"Unable to open the file"), true),
              ErrorOf([&] { configuration.saveToFile(L""); }));
    EXPECT_TRUE(trace.containsText(L"[ Expression = !fileName.empty() ]"));
    try {
        configuration.saveToFile(noFolder);
    } catch (const Tessel::Error& error) {
        // Besides its message and fatal flag, this failure must carry code 0.
        EXPECT_EQ(0, error.code());
    }
}
