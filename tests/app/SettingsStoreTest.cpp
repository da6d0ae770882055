/*
 * Checks how settings are kept in the "Configuration" value of the "Data" section, using the real
 * registry through Windows::Profile and Vantrel::SaveSettings and LoadSettings. The fixture reads
 * and writes that value directly, without Profile, so tests can compare the stored type and text
 * or plant values Profile would never write. The tests cover plain Profile strings and integers,
 * the form of the stored XML document, loads from absent, empty, mistyped or malformed values,
 * text XML cannot carry, and a load that runs out of memory. After each failed load the
 * configuration is in its reset state, where startOnLogon is true.
 */
#include "app/SettingsStore.h"
#include "foundation/UnicodeUtils.h"
#include "foundation/XMLNode.h"
#include "tests/app/ConfigurationSamples.h"
#include "tests/support/TestAllocator.h"
#include "tests/support/TestSettings.h"
#include "tests/support/TraceCapture.h"
#include "windows/system/Registry.h"

#include <windows.h>
#include <gtest/gtest.h>
#include <vector>

using Windows::Profile;

namespace {

// Runs against the real registry under a company key of its own, so that real settings stay untouched.
class SettingsStoreTest : public ::testing::Test {
protected:
    std::wstring dataKeyPath() const { return _key.dataKeyPath(); }

    // The raw "Configuration" value: its type and its text without the terminator.
    std::pair<DWORD, std::wstring> rawValue() const
    {
        DWORD type = 0;
        DWORD size = 0;
        // The first call has no buffer and only learns the size. Any failure, including a value
        // that does not exist, reads as REG_NONE with a marker text.
        if (RegGetValueW(HKEY_CURRENT_USER, dataKeyPath().c_str(), L"Configuration",
                         RRF_RT_ANY | RRF_NOEXPAND, &type, nullptr, &size) != ERROR_SUCCESS)
            return {REG_NONE, L"(absent)"};
        std::vector<wchar_t> data(size / sizeof(wchar_t) + 1, L'\0');
        RegGetValueW(HKEY_CURRENT_USER, dataKeyPath().c_str(), L"Configuration", RRF_RT_ANY | RRF_NOEXPAND,
                     &type, data.data(), &size);
        // The size counts the stored terminator, so one unit is dropped. An empty REG_SZ is 2
        // bytes, which gives 2 / 2 - 1 = 0 characters.
        return {type, std::wstring(data.data(), size / sizeof(wchar_t) - 1)};
    }

    // Stores any type and bytes through the section key Profile opens. A failed ASSERT here ends
    // only this helper, not the calling test.
    void setRawValue(DWORD type, const void* data, DWORD size)
    {
        Windows::RegKeySentry key = Profile::getSectionKey(L"Data");
        ASSERT_TRUE(key);
        ASSERT_EQ(ERROR_SUCCESS,
                  RegSetValueExW(key.get(), L"Configuration", 0, type, static_cast<const BYTE*>(data), size));
    }

    TestSettings::TestCompanyKey _key;
};

} // namespace

TEST_F(SettingsStoreTest, ProfileCreatesKeysAndKeepsValues)
{
    // The Data key must not exist before the first read. The getString calls below must create it,
    // which the second open checks.
    Windows::RegKeySentry probe;
    EXPECT_NE(ERROR_SUCCESS,
              RegOpenKeyExW(HKEY_CURRENT_USER, dataKeyPath().c_str(), 0, KEY_READ, probe.put()));
    EXPECT_EQ(L"fallback", Profile::getString(L"Data", L"Configuration", L"fallback"));
    EXPECT_EQ(L"", Profile::getString(L"Data", L"Configuration"));
    EXPECT_EQ(ERROR_SUCCESS,
              RegOpenKeyExW(HKEY_CURRENT_USER, dataKeyPath().c_str(), 0, KEY_READ, probe.put()));

    // The texts are empty, one line, LF line ends, and non-ASCII characters, one of them outside
    // the BMP and stored as a surrogate pair.
    const std::wstring texts[] = {L"", L"one line", L"two\nlines\n", L"\u00e9\u4e2d\U0001D11E"};
    for (const std::wstring& text : texts) {
        EXPECT_TRUE(Profile::writeString(L"Data", L"Configuration", text));
        EXPECT_EQ(text, Profile::getString(L"Data", L"Configuration", L"fallback"));
        EXPECT_EQ(std::make_pair(static_cast<DWORD>(REG_SZ), text), rawValue());
    }

    EXPECT_EQ(7u, Profile::getInt(L"Options", L"Count", 7));
    EXPECT_TRUE(Profile::writeInt(L"Options", L"Count", -2));
    // The value -2 reads back as the unsigned 4294967294.
    EXPECT_EQ(static_cast<unsigned>(-2), Profile::getInt(L"Options", L"Count", 7));
    // Another type than the getter expects reads as the default.
    EXPECT_EQ(L"fallback", Profile::getString(L"Options", L"Count", L"fallback"));
    // A mismatch in the other direction also gives the default: a REG_SZ value read as an integer.
    EXPECT_EQ(9u, Profile::getInt(L"Data", L"Configuration", 9));
}

TEST_F(SettingsStoreTest, StoredDocumentIsUtf16TextWithLineFeeds)
{
    const Configuration busy = BusyConfiguration();
    EXPECT_TRUE(Vantrel::SaveSettings(busy));
    std::string document;
    busy.toXml(document);
    const auto [type, text] = rawValue();
    EXPECT_EQ(static_cast<DWORD>(REG_SZ), type);
    // The stored text is the toXml document converted from UTF-8, with LF line ends only.
    EXPECT_EQ(Windows::UTF8ToUnicode(document), text);
    EXPECT_EQ(std::wstring::npos, text.find(L'\r'));

    Configuration loaded;
    loaded.startOnLogon() = false;
    Vantrel::LoadSettings(loaded);
    ExpectSameConfiguration(busy, loaded, "registry round trip");

    // The export holds the same document, with CR LF line ends, as UTF-8.
    const std::wstring folder = TraceCapture::MakeTempFolder(L"vantrel_store_");
    const std::wstring path = folder + L"\\export.xml";
    busy.saveToFile(path);
    std::vector<char> bytes;
    ASSERT_GE(XML::ReadWholeFile(path.c_str(), bytes), 0);
    std::wstring withCrLf;
    // Builds the expected file text from the stored text, so "a\nb" becomes "a\r\nb".
    for (wchar_t c : text)
        withCrLf += c == L'\n' ? std::wstring(L"\r\n") : std::wstring(1, c);
    EXPECT_EQ(Windows::UnicodeToUTF8(withCrLf), std::string(bytes.data()));
    DeleteFileW(path.c_str());
    RemoveDirectoryW(folder.c_str());
}

TEST_F(SettingsStoreTest, AbsentOrEmptyValueLeavesTheResetState)
{
    struct Case {
        const char* what;
        std::function<void()> prepare;
    } cases[] = {
        {"absent", [] {}},
        {"empty", [] { Profile::writeString(L"Data", L"Configuration", L""); }},
        {"another type",
         [this] {
             DWORD number = 5;
             setRawValue(REG_DWORD, &number, sizeof(number));
         }},
    };
    // The cases share one value and run in order. "absent" must come first, before the later cases
    // write the value.
    for (const Case& c : cases) {
        c.prepare();
        // Starting from the busy configuration makes any field the load failed to reset show up as
        // a difference.
        Configuration configuration = BusyConfiguration();
        EXPECT_NO_THROW(Vantrel::LoadSettings(configuration)) << c.what;
        Configuration expected;
        expected.startOnLogon() = true; // reset keeps it
        ExpectSameConfiguration(expected, configuration, c.what);
    }
}

TEST_F(SettingsStoreTest, BadStoredTextsThrowAfterTheReset)
{
    const wchar_t withNul[] =
        L"<vantrel-configuration><selected-group>s</selected-group></vantrel-configuration>"
        L"\0<junk";
    // sizeof counts both NULs. The load must stop at the first one and parse only the document
    // before it.
    setRawValue(REG_SZ, withNul, sizeof(withNul));
    Configuration configuration;
    Vantrel::LoadSettings(configuration);
    EXPECT_EQ(L"s", configuration.selectedGroup()); // the text ends at its first NUL

    struct Case {
        const wchar_t* text;
        const wchar_t* error;
    } cases[] = {
        {L"<vantrel-configuration>", L"Invalid/unrecognized XML"},
        {L"<settings/>", L"Invalid XML"},
        {L"\xD800 lone surrogate", L"Invalid/unrecognized XML"},
    };
    // Each case leaves a malformed value. The load resets the configuration before it throws, so
    // the busy fields are gone even though the load failed.
    for (const Case& c : cases) {
        Profile::writeString(L"Data", L"Configuration", c.text);
        configuration = BusyConfiguration();
        EXPECT_EQ(std::make_pair(std::wstring(c.error), false),
                  ErrorOf([&] { Vantrel::LoadSettings(configuration); }))
            << c.text;
        Configuration expected;
        expected.startOnLogon() = true;
        ExpectSameConfiguration(expected, configuration, "after a failed load");
    }
}

// Display names come from other computers' SCMs and may hold anything UTF-16 can: none of it may make the
// stored settings unreadable. What XML cannot carry is left out; the rest of the settings stay whole.
TEST_F(SettingsStoreTest, OddTextsNeverMakeTheStoredSettingsUnreadable)
{
    const wchar_t loneHigh[] = {L'x', 0xD83D, L'y', 0};
    const wchar_t loneLow[] = {L'x', 0xDE00, L'y', 0};
    const wchar_t reversed[] = {L'x', 0xDE00, 0xD83D, 0};
    // text is stored and read is what a load gives back. The noncharacters U+FFFE and U+FFFF,
    // unpaired or reversed surrogates, and control characters other than tab and LF are dropped.
    // Valid pairs, U+FFFD and U+10FFFF stay.
    struct Case {
        std::wstring text;
        std::wstring read;
    } cases[] = {
        {L"R\uFFFE&D", L"R&D"},
        {L"R\uFFFF&D", L"R&D"},
        {loneHigh, L"xy"},
        {loneLow, L"xy"},
        {reversed, L"x"},
        {L"bell\x07 escape\x1B nul\x01", L"bell escape nul"},
        {L"tab\tline\nfeed", L"tab\tline\nfeed"},
        {L"\U0001F600 \uFFFD \U0010FFFF", L"\U0001F600 \uFFFD \U0010FFFF"},
    };
    for (const Case& c : cases) {
        const std::string what = Windows::UnicodeToUTF8(c.read);
        Configuration odd = BusyConfiguration();
        ServiceGroup group;
        group.name = L"group " + c.text;
        group.services.push_back(
            ServiceSpecification(L"svc" + c.text, L"Display " + c.text, L"host" + c.text));
        odd.groups().push_back(group);
        odd.selectedGroup() = group.name;
        ASSERT_TRUE(Vantrel::SaveSettings(odd)) << what;

        // The expected configuration is the saved one with the odd text replaced by its read form
        // in the group name, the selected group and the three service fields.
        Configuration expected = odd;
        ServiceGroup& readGroup = expected.groups().back();
        readGroup.name = L"group " + c.read;
        readGroup.services[0] = ServiceSpecification(L"svc" + c.read, L"Display " + c.read, L"host" + c.read);
        expected.selectedGroup() = readGroup.name;

        Configuration loaded;
        ASSERT_NO_THROW(Vantrel::LoadSettings(loaded)) << what;
        ExpectSameConfiguration(expected, loaded, what.c_str());

        // Stored again, it reads the same.
        ASSERT_TRUE(Vantrel::SaveSettings(loaded));
        // A second save and load of what was read must give the same result, so dropping
        // characters happens once and does not change the text further.
        Configuration again;
        ASSERT_NO_THROW(Vantrel::LoadSettings(again)) << what;
        ExpectSameConfiguration(expected, again, what.c_str());
    }
}

// An enormous stored value that memory cannot hold is unreadable settings (the start then shows the first
// run, as for any unreadable value), not an exception the start does not expect.
TEST_F(SettingsStoreTest, StoredValueTooLargeForMemoryReadsAsUnreadable)
{
    Configuration stored = BusyConfiguration();
    ServiceGroup padding;
    // The name alone is 600 × 1024 = 614,400 UTF-16 units, which is 1,228,800 bytes in the stored
    // value. That is more than the 1024 × 1024 = 1,048,576 given to the limit below.
    padding.name = std::wstring(600 * 1024, L'x');
    stored.groups().push_back(padding);
    ASSERT_TRUE(Vantrel::SaveSettings(stored));

    TraceCapture trace;
    Configuration configuration = BusyConfiguration();
    std::pair<std::wstring, bool> error;
    {
        // The limit lasts only for this block, so the load after it has enough memory again.
        AllocationLimit limit(1024 * 1024);
        error = ErrorOf([&] { Vantrel::LoadSettings(configuration); });
    }
    EXPECT_EQ(std::make_pair(std::wstring(L"Invalid/unrecognized XML"), false), error);
    Configuration expected;
    expected.startOnLogon() = true;
    ExpectSameConfiguration(expected, configuration, "after running out of memory");
    // Running out of memory is reported in the trace and as the usual unreadable-XML error, and
    // the configuration is left reset.
    EXPECT_TRUE(trace.containsLine(L"LoadSettings: Out of memory reading the stored settings."));

    // With the memory there, the same value reads whole.
    Vantrel::LoadSettings(configuration);
    ExpectSameConfiguration(stored, configuration, "read with enough memory");
}
