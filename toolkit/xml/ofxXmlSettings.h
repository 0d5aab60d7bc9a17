// Path-addressed XML documents over TinyXML, for every file of the kiosk.
//
// A document has a current level: the document itself at first, then the
// element entered with pushTag. Tags are looked up by name among the
// children of the current level; "which" picks the n-th element of that name
// (0 = the first).
//
// Reading rules: the parser condenses white space (leading and trailing white
// space dropped, every inner run of blanks, tabs and line breaks reduced to
// one blank; an element holding only white space has no text) and decodes
// character entities. A value is the element's first child when that child is
// text; a missing element, or one whose first child is not text (empty, or a
// child element or comment first), gives the default. An empty text counts as
// no text, so a document built in memory reads like the file it saves. An
// integer is read from the start of the text (white space skipped, optional
// sign, digits up to the first other character) and is 0 when the text does
// not start with a number; a real likewise.
//
// Writing: addTag and setValue give every new element a text child (empty
// for addTag), so an empty element prints as <tag></tag>. saveFile prints
// with four blanks per nesting level, one element per line, no XML
// declaration, special and control characters as character references, a
// line break after the last end tag, and replaces the file atomically.
#pragma once
#include <memory>
#include <string>
#include <vector>

class TiXmlDocument;
class TiXmlElement;
class TiXmlNode;

class ofxXmlSettings {
public:
    ofxXmlSettings();
    ~ofxXmlSettings();
    ofxXmlSettings(const ofxXmlSettings&) = delete;
    ofxXmlSettings& operator=(const ofxXmlSettings&) = delete;

    // Through ofToDataPath. loadFile: true when the file was read and is one
    // well-formed XML 1.0 document as libxml2 reads it (ofxXmlWellFormed.h):
    // decoded from UTF-16 or a declared encoding when it says so, else UTF-8
    // with every byte that is not part of valid UTF-8 read as its Latin-1
    // letter; exactly one root element, with only white space, comments, a
    // leading XML declaration or processing instructions beside it; no
    // DOCTYPE; no character, "&" or entity that XML does not allow; nested at
    // most 256 elements deep. Character references are read as the
    // characters they name. Either way the document is replaced (by an empty
    // one on failure) and the level reset.
    bool loadFile(const std::string& path);
    bool saveFile(const std::string& path);
    // Parses/prints the document from/to memory (same rules as the files).
    bool loadFromBuffer(const std::string& text);
    std::string toString() const;
    // Why the last load failed: libxml2's message with its line ("line 3:
    // xmlParseEntityRef: no name"), or what kept the file from being read.
    // Empty after a load that succeeded, and when there was no file at all.
    const std::string& getLoadError() const;

    bool tagExists(const std::string& tag, int which = 0) const;
    int getNumTags(const std::string& tag) const;
    bool pushTag(const std::string& tag, int which = 0);
    int popTag();  // returns the new level (0 = document)
    int getPushLevel() const;

    int getValue(const std::string& tag, int defaultValue, int which = 0) const;
    double getValue(const std::string& tag, double defaultValue, int which = 0) const;
    std::string getValue(const std::string& tag, const std::string& defaultValue,
                         int which = 0) const;
    std::string getValue(const std::string& tag, const char* defaultValue, int which = 0) const {
        return getValue(tag, std::string(defaultValue), which);
    }

    // Sets the text of the element (creating it at the end of the current
    // level when there is no element "which" of that name). Returns its index.
    int setValue(const std::string& tag, int value, int which = 0);
    int setValue(const std::string& tag, double value, int which = 0);
    int setValue(const std::string& tag, const std::string& value, int which = 0);
    int setValue(const std::string& tag, const char* value, int which = 0) {
        return setValue(tag, std::string(value), which);
    }
    // Appends a new element (with an empty text) at the current level and
    // returns its index among the elements of that name.
    int addTag(const std::string& tag);
    // Appends a new element with the text; returns its index.
    int addValue(const std::string& tag, const std::string& value);
    int addValue(const std::string& tag, int value);

    // Integer attributes of the element "which" of that name at the current
    // level. addAttribute returns which, or -1 when there is no such element
    // (nothing is created). getAttribute reads like getValue's integers; a
    // missing attribute or one without a digit at its start gives the default.
    int addAttribute(const std::string& tag, const std::string& attribute, int value, int which = 0);
    int getAttribute(const std::string& tag, const std::string& attribute, int defaultValue,
                     int which = 0) const;

private:
    TiXmlNode* level() const;
    TiXmlElement* find(const std::string& tag, int which) const;
    void resetDocument();
    bool parse(std::string text, bool asFile);
    std::string loadError_;
    std::unique_ptr<TiXmlDocument> doc_;
    TiXmlNode* level_ = nullptr;

    // The element found or added last in each list below the current level
    // and its ancestors, so that walking a long list in order (element i,
    // then i + 1, with the children of each entered in between) costs one
    // step each instead of a scan from the start. Elements are only ever
    // appended, so a remembered element keeps its index until the document is
    // replaced; the lists of an element are forgotten when it is left.
    struct Cursor {
        const TiXmlNode* parent = nullptr;
        std::string tag;
        int which = -1;
        TiXmlElement* element = nullptr;
        int count = -1;  // elements of that tag under parent, when known
    };
    const Cursor* cursorFor(const std::string& tag) const;  // null when none
    void remember(const Cursor& cursor) const;
    mutable std::vector<Cursor> cursors_;
};
