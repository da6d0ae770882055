// A small XML element tree with a UTF-8 writer and an expat-based reader. Names, attributes and texts are
// held as UTF-16 and converted at the document boundary. Deep trees are fine: copying, writing and
// destroying a tree walk it with explicit stacks, never by recursion.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Tessel {

class Serializable {
public:
    virtual ~Serializable() = default;
    virtual void serialize(std::string& out) const = 0;
    virtual void deserialize(const char* text) = 0;
};

} // namespace Tessel

namespace XML {

class Node;
// Owned children in document order. The list holds the nodes themselves: one allocation per element,
// and stable addresses for the pointers that the queries hand out.
using NodeList = std::list<Node>;
using AttributeMap = std::map<std::wstring, std::wstring>;

class Node : public Tessel::Serializable {
public:
    Node() = default;
    Node(std::wstring name, std::wstring text);
    explicit Node(std::wstring name);
    // A deep copy: the copy owns new child nodes.
    Node(const Node& other);
    Node& operator=(const Node& other);
    Node(Node&& other) noexcept;
    Node& operator=(Node&& other) noexcept;
    ~Node() override;

    const std::wstring& name() const { return _name; }
    std::wstring& name() { return _name; }
    const std::wstring& text() const { return _text; }
    std::wstring& text() { return _text; }
    const AttributeMap& attributes() const { return _attributes; }
    const NodeList& children() const { return _children; }
    NodeList& children() { return _children; }
    int32_t startLine() const { return _startLine; }
    int32_t endLine() const { return _endLine; }

    // Indented document without a stylesheet / parse of a NUL-terminated UTF-8 text.
    void serialize(std::string& out) const override;
    void deserialize(const char* text) override;

    // Appends this element and its subtree; level < 0 writes without indentation.
    virtual void writeElement(std::string& out, int level) const;
    virtual void clear();

    virtual void setAttribute(const std::wstring& name, const std::wstring& value);
    // Appends the node's content (and subtree) as a new last child; the parent owns it.
    virtual Node* addChild(Node&& child);
    virtual Node* addChild(const std::wstring& name, const std::wstring& text);
    virtual Node* addChild(const wchar_t* name, const wchar_t* text);

    virtual bool hasAttribute(const std::wstring& name) const;
    virtual bool hasAttribute(const wchar_t* name) const;
    virtual bool hasChild(const std::wstring& name) const;
    virtual bool hasChild(const wchar_t* name) const;
    virtual Node* findChild(const std::wstring& name) const;
    // First direct child with exactly this name, or null.
    virtual Node* findChild(const wchar_t* name) const;
    virtual void findChildren(const std::wstring& name, std::list<Node*>& result) const;
    virtual void findChildren(const wchar_t* name, std::list<Node*>& result) const;

    virtual std::string toString(bool indent, const std::string& stylesheet = std::string()) const;
    // The whole document (declaration, optional stylesheet line, elements) as UTF-8.
    virtual void write(std::string& out, bool indent, const std::string& stylesheet = std::string()) const;
    virtual void parse(const std::string& text);
    // Replaces this node by the parsed document; a negative length parses up to the first NUL.
    // Throws Tessel::Error("\"<expat error>\" @ line #<n>") on malformed input.
    virtual void parse(const char* text, int length);

    // Writable reference to the value; an absent attribute is created empty.
    virtual std::wstring& attribute(const std::wstring& name);
    virtual std::wstring getAttribute(const std::wstring& name) const;
    // Typed getters: true when the attribute exists (whatever the conversion gave); when it does not,
    // the first form leaves `value` untouched and the second stores `defaultValue`.
    virtual bool getAttribute(const wchar_t* name, double& value) const;
    virtual bool getAttribute(const wchar_t* name, double& value, double defaultValue) const;
    virtual bool getAttribute(const wchar_t* name, float& value) const;
    virtual bool getAttribute(const wchar_t* name, float& value, float defaultValue) const;
    virtual bool getAttribute(const wchar_t* name, bool& value) const;
    virtual bool getAttribute(const wchar_t* name, bool& value, bool defaultValue) const;
    virtual bool getAttribute(const wchar_t* name, int16_t& value) const;
    virtual bool getAttribute(const wchar_t* name, int16_t& value, int16_t defaultValue) const;
    virtual bool getAttribute(const wchar_t* name, int& value) const;
    virtual bool getAttribute(const wchar_t* name, int& value, int defaultValue) const;
    virtual bool getAttribute(const wchar_t* name, unsigned int& value) const;
    virtual bool getAttribute(const wchar_t* name, unsigned int& value, unsigned int defaultValue) const;
    virtual bool getAttribute(const wchar_t* name, long& value) const;
    virtual bool getAttribute(const wchar_t* name, long& value, long defaultValue) const;
    virtual bool getAttribute(const wchar_t* name, unsigned long& value) const;
    virtual bool getAttribute(const wchar_t* name, unsigned long& value, unsigned long defaultValue) const;
    // True and the value when present; false and an empty value when absent; false and `value` untouched
    // for a null or empty name.
    virtual bool getAttribute(const wchar_t* name, std::wstring& value) const;

    virtual void saveToFile(const wchar_t* fileName, bool indent = true, bool append = false,
                            const std::string& stylesheet = std::string()) const;
    virtual void loadFromFile(const wchar_t* fileName);

    // Typed value of the first child's text; false with `value` untouched when there is no such child.
    virtual bool getChildValue(const wchar_t* name, double& value) const;
    virtual bool getChildValue(const wchar_t* name, float& value) const;
    virtual bool getChildValue(const wchar_t* name, bool& value) const;
    virtual bool getChildValue(const wchar_t* name, int& value) const;
    virtual bool getChildValue(const wchar_t* name, unsigned int& value) const;
    virtual bool getChildValue(const wchar_t* name, long& value) const;
    virtual bool getChildValue(const wchar_t* name, unsigned long& value) const;
    virtual bool getChildText(const wchar_t* name, std::wstring& text) const;

    // Paths are element names joined by `separator`, the first one naming this node: "a|b|c" on a node
    // named a yields every c child of every b child, in document order.
    virtual void findAll(const std::wstring& path, std::vector<Node*>& result, wchar_t separator) const;
    virtual void findAll(const std::wstring& path, std::list<Node*>& result, wchar_t separator) const;
    virtual Node* findFirst(const std::wstring& path, wchar_t separator) const;
    // Removes the first node matching the path from its parent and hands it over. A path that names
    // this node itself detaches nothing: a node cannot be taken from its own owner.
    virtual std::unique_ptr<Node> detach(const std::wstring& path, wchar_t separator);

    // The C library's conversions as the getters apply them.
    static int32_t ToInt32(const std::wstring& text);
    static bool AttributeToBool(const std::wstring& text);
    static bool TextToBool(const std::wstring& text);
    static std::string EscapeXml(const std::string& utf8);

private:
    struct Document; // the writer's and the reader's internals
    template <typename T> bool getIntegerAttribute(const wchar_t* name, T& value) const;
    template <typename T> bool getIntegerChild(const wchar_t* name, T& value) const;
    std::unique_ptr<Node> detachChild(const std::wstring& path, wchar_t separator);
    void copyFrom(const Node& other);

    std::wstring _name;
    std::wstring _text;
    AttributeMap _attributes;
    NodeList _children;
    int32_t _startLine = 0;
    int32_t _endLine = 0;
};

// Reads a whole file into `buffer`, NUL-terminated; returns the byte count, or -1 on any failure.
long long ReadWholeFile(const wchar_t* fileName, std::vector<char>& buffer);

// Writes a document's bytes to a file, replaced or appended to. Throws Tessel::Error with `openFailure` when
// the file cannot be opened, and "Error writing the XML content to the file" when not all of it was written.
void WriteDocumentFile(const wchar_t* fileName, const std::string& document, bool append,
                       const wchar_t* openFailure);

} // namespace XML
