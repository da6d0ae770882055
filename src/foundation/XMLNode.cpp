/*
 * Builds an XML-style tree in which each Node owns its name, text, attributes and a list of child
 * nodes. Destruction, move assignment and copying walk the tree with flat lists instead of
 * recursion, so that depth does not consume the stack. Lookups take either a single child name or
 * a separator-delimited path whose first segment must match the node it is called on, and detach
 * moves a matched node out of the tree. Typed getters parse attribute or child text: integers
 * through one clamped conversion, booleans through two different word sets, floating values
 * through the C library.
 */
#include "foundation/XMLNode.h"

#include "foundation/Error.h"
#include "foundation/TextCompare.h"
#include "foundation/Trace.h"
#include "foundation/UnicodeUtils.h"

#include <climits>
#include <cstdlib>
#include <utility>

namespace XML {

namespace {

// Moves every descendant into one flat list before any of them is destroyed, so that no destructor runs
// inside another: a deep tree cannot exhaust the stack. Splicing moves no node and allocates nothing.
void DestroyIteratively(NodeList& children)
{
    // When `flat` is destroyed at the end, every node's own children list is already empty, so
    // each node's destructor finds nothing left to walk.
    NodeList flat;
    flat.splice(flat.end(), children);
    // Spliced nodes land before end(), so the walk reaches them too.
    for (auto node = flat.begin(); node != flat.end(); ++node)
        flat.splice(flat.end(), node->children());
}

bool IsValidName(const wchar_t* name)
{
    return name && *name;
}

} // namespace

// Each constructor leaves the children empty and the line numbers at their defaults.
Node::Node(std::wstring name, std::wstring text) : _name(std::move(name)), _text(std::move(text)) {}

Node::Node(std::wstring name) : _name(std::move(name)) {}

Node::Node(const Node& other) : Tessel::Serializable(other)
{
    // Copies the whole subtree without recursion.
    copyFrom(other);
}

Node& Node::operator=(const Node& other)
{
    // Copying into a temporary first lets move assignment handle a source that lies inside this
    // node's own subtree.
    if (this != &other)
        *this = Node(other);
    return *this;
}

Node::Node(Node&& other) noexcept
    : Tessel::Serializable(other), _name(std::move(other._name)), _text(std::move(other._text)),
      _attributes(std::move(other._attributes)), _children(std::move(other._children)),
      _startLine(other._startLine), _endLine(other._endLine)
{
}

Node& Node::operator=(Node&& other) noexcept
{
    if (this != &other) {
        // `other` may live in this node's subtree: take its content out before the subtree goes.
        Node taken(std::move(other));
        // The old children are flattened before the list is replaced, so their destruction nests
        // no destructors.
        DestroyIteratively(_children);
        _name = std::move(taken._name);
        _text = std::move(taken._text);
        _attributes = std::move(taken._attributes);
        _children = std::move(taken._children);
        _startLine = taken._startLine;
        _endLine = taken._endLine;
    }
    return *this;
}

Node::~Node()
{
    DestroyIteratively(_children);
}

// Called only by the copy constructor, on a node that has no children yet.
void Node::copyFrom(const Node& other)
{
    _name = other._name;
    _text = other._text;
    _attributes = other._attributes;
    _startLine = other._startLine;
    _endLine = other._endLine;
    // Each pending pair is a source node whose children still have to be copied under the target.
    std::vector<std::pair<const Node*, Node*>> pending{{&other, this}};
    while (!pending.empty()) {
        // The stack is taken in LIFO order, but each target's children are appended in one pass
        // over its source, so sibling order matches the original.
        auto [source, target] = pending.back();
        pending.pop_back();
        for (const Node& child : source->_children) {
            // A list element keeps its address when more are appended, so the pointer kept in
            // `pending` stays usable.
            Node& copy = target->_children.emplace_back(child._name, child._text);
            copy._attributes = child._attributes;
            copy._startLine = child._startLine;
            copy._endLine = child._endLine;
            if (!child._children.empty())
                pending.emplace_back(&child, &copy);
        }
    }
}

void Node::serialize(std::string& out) const
{
    write(out, true);
}

// A length of -1 hands the text to parse as NUL-terminated.
void Node::deserialize(const char* text)
{
    parse(text, -1);
}

void Node::clear()
{
    _name.clear();
    _text.clear();
    _attributes.clear();
    // Children are flattened here too, before the line numbers go back to 0.
    DestroyIteratively(_children);
    _startLine = 0;
    _endLine = 0;
}

void Node::setAttribute(const std::wstring& name, const std::wstring& value)
{
    // Replaces any earlier value, so a name appears at most once.
    _attributes[name] = value;
}

Node* Node::addChild(Node&& child)
{
    // The returned pointer stays valid while the child stays in this list.
    return &_children.emplace_back(std::move(child));
}

Node* Node::addChild(const std::wstring& name, const std::wstring& text)
{
    return addChild(name.c_str(), text.c_str());
}

Node* Node::addChild(const wchar_t* name, const wchar_t* text)
{
    // Null name or text become empty strings instead of being read.
    return &_children.emplace_back(name ? name : L"", text ? text : L"");
}

bool Node::hasAttribute(const std::wstring& name) const
{
    return hasAttribute(name.c_str());
}

bool Node::hasAttribute(const wchar_t* name) const
{
    // ASSERT only traces; a null or empty name then reads as absent.
    if (!ASSERT(IsValidName(name)))
        return false;
    return _attributes.find(name) != _attributes.end();
}

bool Node::hasChild(const std::wstring& name) const
{
    return hasChild(name.c_str());
}

bool Node::hasChild(const wchar_t* name) const
{
    return findChild(name) != nullptr;
}

Node* Node::findChild(const std::wstring& name) const
{
    return findChild(name.c_str());
}

Node* Node::findChild(const wchar_t* name) const
{
    if (!ASSERT(IsValidName(name)))
        return nullptr;
    // Returns the first child with that exact, case-sensitive name; the const_cast lets a const
    // node hand out a mutable child.
    for (const Node& child : _children) {
        if (child._name == name)
            return const_cast<Node*>(&child);
    }
    return nullptr;
}

void Node::findChildren(const std::wstring& name, std::list<Node*>& result) const
{
    findChildren(name.c_str(), result);
}

void Node::findChildren(const wchar_t* name, std::list<Node*>& result) const
{
    if (!ASSERT(IsValidName(name)))
        return;
    // Appends every match in document order, after whatever `result` already holds.
    for (const Node& child : _children) {
        if (child._name == name)
            result.push_back(const_cast<Node*>(&child));
    }
}

std::wstring& Node::attribute(const std::wstring& name)
{
    // Creates an empty attribute when the name is absent.
    return _attributes[name];
}

std::wstring Node::getAttribute(const std::wstring& name) const
{
    auto found = _attributes.find(name);
    // An absent attribute and an empty value give the same result here; the bool form tells them
    // apart.
    return found == _attributes.end() ? std::wstring() : found->second;
}

bool Node::getAttribute(const wchar_t* name, std::wstring& value) const
{
    if (!ASSERT(IsValidName(name)))
        return false;
    auto found = _attributes.find(name);
    if (found == _attributes.end()) {
        value.clear();
        return false;
    }
    value = found->second;
    return true;
}

int32_t Node::ToInt32(const std::wstring& text)
{
    // wcstoll skips leading blanks, reads an optional sign and stops at the first non-digit:
    // "12abc" gives 12, and text without digits gives 0.
    long long value = std::wcstoll(text.c_str(), nullptr, 10);
    // Clamped to the 32-bit range: "5000000000" gives INT32_MAX, so unsigned targets never receive
    // more than 2147483647.
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

bool Node::AttributeToBool(const std::wstring& text)
{
    // Attributes accept only "yes" and "true"; an attribute of "1" or "on" reads as false.
    return Windows::EqualsIgnoringCase(text, L"yes") || Windows::EqualsIgnoringCase(text, L"true");
}

bool Node::TextToBool(const std::wstring& text)
{
    // Child text also accepts "on" and "1", all ignoring case; anything else, including empty
    // text, is false.
    for (const wchar_t* word : {L"true", L"on", L"yes", L"1"}) {
        if (Windows::EqualsIgnoringCase(text, word))
            return true;
    }
    return false;
}

template <typename T> bool Node::getIntegerAttribute(const wchar_t* name, T& value) const
{
    std::wstring text;
    if (!getAttribute(name, text))
        return false;
    // Every integer type goes through ToInt32 and is then cast; a negative value cast to an
    // unsigned type wraps.
    value = static_cast<T>(ToInt32(text));
    return true;
}

template <typename T> bool Node::getIntegerChild(const wchar_t* name, T& value) const
{
    std::wstring text;
    if (!getChildText(name, text))
        return false;
    value = static_cast<T>(ToInt32(text));
    return true;
}

bool Node::getAttribute(const wchar_t* name, double& value) const
{
    std::wstring text;
    if (!getAttribute(name, text))
        return false;
    // Text that does not parse gives 0.0, and the call still reports that the attribute exists.
    value = std::wcstod(text.c_str(), nullptr);
    return true;
}

bool Node::getAttribute(const wchar_t* name, float& value) const
{
    std::wstring text;
    if (!getAttribute(name, text))
        return false;
    value = std::wcstof(text.c_str(), nullptr);
    return true;
}

bool Node::getAttribute(const wchar_t* name, bool& value) const
{
    std::wstring text;
    if (!getAttribute(name, text))
        return false;
    value = AttributeToBool(text);
    return true;
}

bool Node::getAttribute(const wchar_t* name, int16_t& value) const
{
    return getIntegerAttribute(name, value);
}

bool Node::getAttribute(const wchar_t* name, int& value) const
{
    return getIntegerAttribute(name, value);
}

bool Node::getAttribute(const wchar_t* name, unsigned int& value) const
{
    return getIntegerAttribute(name, value);
}

bool Node::getAttribute(const wchar_t* name, long& value) const
{
    return getIntegerAttribute(name, value);
}

bool Node::getAttribute(const wchar_t* name, unsigned long& value) const
{
    return getIntegerAttribute(name, value);
}

// The forms with a default: the default stands in when the attribute is absent.
#define VANTREL_GETTER_WITH_DEFAULT(Type)                                                                    \
    bool Node::getAttribute(const wchar_t* name, Type& value, Type defaultValue) const                       \
    {                                                                                                        \
        if (getAttribute(name, value))                                                                       \
            return true;                                                                                     \
        value = defaultValue;                                                                                \
        return false;                                                                                        \
    }
// Each of these returns false when the default was used, even though `value` is then set.
VANTREL_GETTER_WITH_DEFAULT(double)
VANTREL_GETTER_WITH_DEFAULT(float)
VANTREL_GETTER_WITH_DEFAULT(bool)
VANTREL_GETTER_WITH_DEFAULT(int16_t)
VANTREL_GETTER_WITH_DEFAULT(int)
VANTREL_GETTER_WITH_DEFAULT(unsigned int)
VANTREL_GETTER_WITH_DEFAULT(long)
VANTREL_GETTER_WITH_DEFAULT(unsigned long)
#undef VANTREL_GETTER_WITH_DEFAULT

bool Node::getChildText(const wchar_t* name, std::wstring& text) const
{
    // Only the first child with that name is read.
    const Node* child = findChild(name);
    if (!child)
        return false;
    text = child->_text;
    return true;
}

bool Node::getChildValue(const wchar_t* name, double& value) const
{
    std::wstring text;
    if (!getChildText(name, text))
        return false;
    // As with attributes, unparsable text gives 0 and still reports true.
    value = std::wcstod(text.c_str(), nullptr);
    return true;
}

bool Node::getChildValue(const wchar_t* name, float& value) const
{
    std::wstring text;
    if (!getChildText(name, text))
        return false;
    value = std::wcstof(text.c_str(), nullptr);
    return true;
}

bool Node::getChildValue(const wchar_t* name, bool& value) const
{
    std::wstring text;
    if (!getChildText(name, text))
        return false;
    value = TextToBool(text);
    return true;
}

bool Node::getChildValue(const wchar_t* name, int& value) const
{
    return getIntegerChild(name, value);
}

bool Node::getChildValue(const wchar_t* name, unsigned int& value) const
{
    return getIntegerChild(name, value);
}

bool Node::getChildValue(const wchar_t* name, long& value) const
{
    return getIntegerChild(name, value);
}

bool Node::getChildValue(const wchar_t* name, unsigned long& value) const
{
    return getIntegerChild(name, value);
}

void Node::findAll(const std::wstring& path, std::vector<Node*>& result, wchar_t separator) const
{
    // For "config/item" this node must be named "config", and then "item" is matched against every
    // child; a path with no separator matches this node alone.
    size_t split = path.find(separator);
    if (split == std::wstring::npos) {
        if (_name == path)
            result.push_back(const_cast<Node*>(this));
        return;
    }
    if (path.compare(0, split, _name) != 0)
        return;
    // Each level compares one segment, so a path reaches exactly its segment count in depth,
    // searching every branch that matches.
    const std::wstring rest = path.substr(split + 1);
    for (const Node& child : _children)
        child.findAll(rest, result, separator);
}

void Node::findAll(const std::wstring& path, std::list<Node*>& result, wchar_t separator) const
{
    std::vector<Node*> found;
    findAll(path, found, separator);
    // Collects into a vector first, then appends the matches after whatever the list already
    // holds.
    result.insert(result.end(), found.begin(), found.end());
}

Node* Node::findFirst(const std::wstring& path, wchar_t separator) const
{
    size_t split = path.find(separator);
    // Depth-first: the first match in document order wins, and later branches are not searched.
    if (split == std::wstring::npos)
        return _name == path ? const_cast<Node*>(this) : nullptr;
    if (path.compare(0, split, _name) != 0)
        return nullptr;
    const std::wstring rest = path.substr(split + 1);
    for (const Node& child : _children) {
        if (Node* found = child.findFirst(rest, separator))
            return found;
    }
    return nullptr;
}

std::unique_ptr<Node> Node::detach(const std::wstring& path, wchar_t separator)
{
    const size_t split = path.find(separator);
    // A path without a separator would name this node itself, which cannot be taken out of its own
    // parent, so it gives null.
    if (split == std::wstring::npos || path.compare(0, split, _name) != 0)
        return nullptr;
    return detachChild(path.substr(split + 1), separator);
}

// `path` is matched against each child in turn, as detach matches it against this node.
std::unique_ptr<Node> Node::detachChild(const std::wstring& path, wchar_t separator)
{
    const size_t split = path.find(separator);
    // An empty `rest` is never used, since only the last segment selects a child to remove.
    const std::wstring rest = split == std::wstring::npos ? std::wstring() : path.substr(split + 1);
    for (auto child = _children.begin(); child != _children.end(); ++child) {
        if (split == std::wstring::npos) {
            if (child->_name != path)
                continue;
            // The child's content is moved out before erase, so the erased list element holds only
            // emptied members.
            auto taken = std::make_unique<Node>(std::move(*child));
            _children.erase(child);
            return taken;
        }
        if (path.compare(0, split, child->_name) != 0)
            continue;
        // A matching intermediate child that yields nothing lets the search go on with its later
        // siblings.
        if (std::unique_ptr<Node> taken = child->detachChild(rest, separator))
            return taken;
    }
    return nullptr;
}

} // namespace XML
