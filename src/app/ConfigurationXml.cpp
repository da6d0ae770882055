// The stored form of the settings: one XML document, kept in the registry and exported to files.
#include "app/Configuration.h"

#include "foundation/Error.h"
#include "foundation/Trace.h"
#include "foundation/XMLNode.h"

#include <windows.h>
#include <algorithm>
#include <cstdio>
#include <memory>

namespace Vantrel {

namespace {

// fromXml rejects any document whose root element has a different name.
const wchar_t* const kRoot = L"vantrel-configuration";
// One mebibyte; loadFromFile refuses larger files both before and after reading them.
const long long kMaxFileSize = 1048576;

// The text of the first child of that name, taken out of the tree, which is discarded afterwards.
std::wstring TakeChildText(const XML::Node& node, const wchar_t* name)
{
    // A missing child and an empty element both give an empty string, so callers cannot tell them
    // apart.
    XML::Node* child = node.findChild(name);
    return child ? std::move(child->text()) : std::wstring();
}

} // namespace

void Configuration::toXml(std::string& document) const
{
    // Groups are written first, each with its name and then its services in stored order.
    XML::Node root(kRoot, L"");
    XML::Node* groups = root.addChild(L"groups", L"");
    for (const ServiceGroup& group : _groups) {
        XML::Node* groupNode = groups->addChild(L"group", L"");
        groupNode->addChild(L"name", group.name);
        XML::Node* services = groupNode->addChild(L"services", L"");
        for (const ServiceSpecification& entry : group.services) {
            XML::Node* service = services->addChild(L"service", L"");
            service->addChild(L"name", entry.name);
            service->addChild(L"display-name", entry.displayName);
            service->addChild(L"machine", entry.machine);
        }
    }
    // Written even when empty; on reading, a name that matches no group falls back to the first
    // group.
    root.addChild(L"selected-group", _selectedGroup);
    // Boolean options are presence elements: written only when true and read back with hasChild,
    // so a missing element means false.
    if (_startOnLogon)
        root.addChild(L"start-on-logon", L"");
    if (_disableNotifications)
        root.addChild(L"disable-notifications", L"");
    if (_showSmallIcons)
        root.addChild(L"show-small-icons", L"");
    // A presence element like the others: readers that do not know it pass over it.
    if (_watchServices)
        root.addChild(L"watch-services", L"");
    // An empty key writes no element; otherwise the decimal packed value holds the modifiers in
    // the high word and the key in the low word.
    if (!_hotKey.isEmpty())
        root.addChild(L"hotkey", std::to_wstring(_hotKey.packed()));

    // The show flags work the other way round from the options above: an element is written for
    // each shown item, so a <show> with no children hides every item.
    XML::Node* show = root.addChild(L"show", L"");
    XML::Node* actions = show->addChild(L"services", L"");
    const std::pair<const wchar_t*, bool> actionFlags[] = {
        {L"start", _showStart}, {L"stop", _showStop},     {L"restart", _showRestart},
        {L"pause", _showPause}, {L"resume", _showResume},
    };
    for (const auto& [name, shown] : actionFlags) {
        if (shown)
            actions->addChild(name, L"");
    }
    const std::pair<const wchar_t*, bool> menuFlags[] = {
        {L"configure", _showConfigure},
        {L"all-services", _showAllServices},
        {L"tools", _showTools},
        {L"about", _showAbout},
    };
    for (const auto& [name, shown] : menuFlags) {
        if (shown)
            show->addChild(name, L"");
    }
    root.write(document, false);
}

void Configuration::fromXml(const std::string& document)
{
    XML::Node root;
    try {
        // Any parse error from the XML layer is replaced by one generic message.
        root.parse(document);
    } catch (const Tessel::Error&) {
        throw Tessel::Error(L"Invalid/unrecognized XML");
    }
    if (root.name() != kRoot)
        throw Tessel::Error(L"Invalid XML");

    // Everything is collected first and assigned at the end, so that a failure leaves no half-read state.
    std::vector<ServiceGroup> groups;
    std::vector<XML::Node*> groupNodes;
    // The path begins with the root's own name and uses '|' as separator, so only group elements
    // under the root's <groups> are collected.
    root.findAll(L"vantrel-configuration|groups|group", groupNodes, L'|');
    for (const XML::Node* groupNode : groupNodes) {
        ServiceGroup group;
        group.name = TakeChildText(*groupNode, L"name");
        if (const XML::Node* services = groupNode->findChild(L"services")) {
            // Every child of <services> is read as a service, whatever its element name; fields
            // that are missing come back empty.
            group.services.reserve(services->children().size());
            for (const XML::Node& service : services->children()) {
                group.services.emplace_back(TakeChildText(service, L"name"),
                                            TakeChildText(service, L"display-name"),
                                            TakeChildText(service, L"machine"));
            }
        }
        groups.push_back(std::move(group));
    }

    // Starts at 0, the value of an empty hot key.
    int packedHotKey = 0;
    root.getChildValue(L"hotkey", packedHotKey);

    // All items default to shown; only a present <show> element switches the flags to
    // presence-based reading.
    bool actionFlags[5] = {true, true, true, true, true};
    bool menuFlags[4] = {true, true, true, true};
    if (const XML::Node* show = root.findChild(L"show")) {
        // When <show> exists without its <services> child, the five action flags stay true, while
        // the four menu flags are still read from <show>.
        if (const XML::Node* actions = show->findChild(L"services")) {
            const wchar_t* names[] = {L"start", L"stop", L"restart", L"pause", L"resume"};
            for (int i = 0; i < 5; ++i)
                actionFlags[i] = actions->hasChild(names[i]);
        }
        const wchar_t* names[] = {L"configure", L"all-services", L"tools", L"about"};
        for (int i = 0; i < 4; ++i)
            menuFlags[i] = show->hasChild(names[i]);
    }

    std::wstring selectedGroup = TakeChildText(root, L"selected-group");
    // Nothing is assigned before this point, so an exception thrown earlier leaves the object as
    // it was.
    reset();
    _groups = std::move(groups);
    _selectedGroup = std::move(selectedGroup);
    // A name that names no group (an import, a hand-edited file) would leave the menu empty for good and
    // send services added in the dialog into a group that is never shown: the first group is selected.
    if (!_groups.empty() && std::none_of(_groups.begin(), _groups.end(), [this](const ServiceGroup& group) {
            return group.name == _selectedGroup;
        }))
        _selectedGroup = _groups.front().name;
    // Either spelling of the element turns the option on.
    _startOnLogon = root.hasChild(L"start-on-logon") || root.hasChild(L"start-on-login");
    _disableNotifications = root.hasChild(L"disable-notifications");
    _showSmallIcons = root.hasChild(L"show-small-icons");
    _watchServices = root.hasChild(L"watch-services");
    // The int is reinterpreted as unsigned, so its high and low 16 bits become the modifiers and
    // the key.
    _hotKey = HotKey::fromPacked(static_cast<uint32_t>(packedHotKey));
    _showStart = actionFlags[0];
    _showStop = actionFlags[1];
    _showRestart = actionFlags[2];
    _showPause = actionFlags[3];
    _showResume = actionFlags[4];
    _showConfigure = menuFlags[0];
    _showAllServices = menuFlags[1];
    _showTools = menuFlags[2];
    _showAbout = menuFlags[3];
}

void Configuration::saveToFile(const std::wstring& fileName) const
{
    ASSERT(!fileName.empty());
    std::string document;
    toXml(document);
    // The last argument is the message used when the file cannot be opened.
    XML::WriteDocumentFile(fileName.c_str(), document, false, L"Unable to open the file");
}

void Configuration::loadFromFile(const std::wstring& fileName)
{
    WIN32_FILE_ATTRIBUTE_DATA attributes{};
    // The size is asked first so that an oversized file is refused without being read.
    if (!GetFileAttributesExW(fileName.c_str(), GetFileExInfoStandard, &attributes))
        throw Tessel::Error(L"Unable to read the file");
    // The two 32-bit halves are combined into one 64-bit size.
    const long long size = (static_cast<long long>(attributes.nFileSizeHigh) << 32) |
                           static_cast<long long>(attributes.nFileSizeLow);
    if (size > kMaxFileSize) {
        REPORT_FAILURE(L"This file is too large");
        throw Tessel::Error(L"This file is too large");
    }
    std::vector<char> buffer;
    const long long read = XML::ReadWholeFile(fileName.c_str(), buffer);
    if (read < 0)
        throw Tessel::Error(L"Unable to read the file");
    if (read > kMaxFileSize) // grew after its size was asked
        throw Tessel::Error(L"This file is too large");
    // fromXml parses and validates the text; when it throws, this configuration is left as it was.
    fromXml(std::string(buffer.data()));
}

} // namespace Vantrel
