// ofxXmlSettings over TinyXML: every XML file of the kiosk is read and written
// here. TinyXML does the parsing (its white space condensing is what the
// files' reading rules describe) and the printing (its FILE* printer lays the
// files out exactly as they must be: four blanks per level, an empty text
// between the tags). Printing goes to a memory stream so that the bytes can be
// handed to the atomic file replacement in one piece.
//
// No exception leaves this file: TinyXML and the string handling may throw
// std::bad_alloc, which turns into the operation's "nothing done" result.
//
// TinyXML parses, copies, prints and frees a document by recursion, one
// level of the C++ stack per level of nesting, so a damaged or hostile file
// nested a few hundred thousand levels deep would overflow the stack before
// the parser could report anything. The bytes are therefore scanned first,
// and only documents that are one well-formed document (one root element;
// nothing but white space, comments, a leading declaration, a DOCTYPE or
// processing instructions beside it) nested at most kMaxDepth deep reach
// TinyXML as loaded files.
//
// TinyXML is lenient: it reads a control character, a bare "&" or an
// undefined entity in a text as if nothing were wrong. Whether the bytes are
// one well-formed XML 1.0 document is therefore judged by libxml2
// (ofxXmlWellFormed.h), on the text as the kiosk reads it: bytes that are not
// UTF-8 taken as Latin-1 letters, so that an older file with raw Latin-1
// letters stays readable. A document the judge refuses is not loaded,
// whatever TinyXML would make of it.
#include "ofxXmlSettings.h"

#include <sys/stat.h>
#include <tinyxml.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "ofFileUtils.h"
#include "ofUtils.h"
#include "ofxXmlWellFormed.h"

namespace {

template <class T, class F>
T guarded(T fallback, F&& body) {
    try {
        return body();
    } catch (...) {
        return fallback;
    }
}

// The text that a value is read from; null when the element has none. An
// empty text child counts as none, so a document built in memory reads the
// same as the one that is read back from its file (the parser drops empty
// and blank texts).
const char* valueText(const TiXmlElement* element) {
    if (!element) return nullptr;
    const TiXmlNode* first = element->FirstChild();
    const TiXmlText* text = first ? first->ToText() : nullptr;
    if (!text || text->ValueStr().empty()) return nullptr;
    return text->Value();
}

// True when the text starts (after white space and an optional sign) with a
// digit, i.e. when an integer read from it finds a number at all.
bool startsWithInteger(const char* text) {
    while (std::isspace(static_cast<unsigned char>(*text))) ++text;
    if (*text == '+' || *text == '-') ++text;
    return std::isdigit(static_cast<unsigned char>(*text)) != 0;
}

void setText(TiXmlElement* element, const std::string& value) {
    TiXmlNode* first = element->FirstChild();
    if (first && first->ToText()) {
        first->SetValue(value);
        return;
    }
    TiXmlText text(value);
    if (first)
        element->InsertBeforeChild(first, text);
    else
        element->InsertEndChild(text);
}

// The kiosk's own files nest three levels deep (users/user/ID,
// tapping/song/transcription); result files of analysis commands get ample
// room above that, while TinyXML's recursion stays far from the end of any
// thread's stack.
constexpr int kMaxDepth = 256;

bool startsWith(const std::string& s, size_t at, const char* prefix) {
    return s.compare(at, std::char_traits<char>::length(prefix), prefix) == 0;
}

bool isBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// The end of the tag, declaration or other markup that starts at "from": the
// index of its closing '>'; npos when it is not one the scan can vouch for.
// A quote opens a quoted value only right after "=" (inside an element's start
// tag) or anywhere (in other markup); a '<' inside markup, quoted or not, is
// never accepted. With those rules the scan and TinyXML end the markup at the
// same '>', so both see the same elements after it.
size_t markupEnd(const std::string& s, size_t from, bool elementTag) {
    char quote = 0;
    char lastNonBlank = 0;
    for (size_t i = from; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '<' || c == '\0') return std::string::npos;
        if (quote) {
            if (c == quote) quote = 0;
            lastNonBlank = c;
            continue;
        }
        if (c == '"' || c == '\'') {
            if (elementTag && lastNonBlank != '=') return std::string::npos;
            quote = c;
        } else if (c == '>') {
            return i;
        }
        if (!isBlank(c)) lastNonBlank = c;
    }
    return std::string::npos;
}

// True when the bytes can be handed to TinyXML: no element nested deeper than
// kMaxDepth, no text outside the root element, no NUL byte, every element
// closed. Linear in the size, with no recursion of its own. Elements are
// counted generously (any '<' that starts neither an end tag, a comment, CDATA,
// a declaration nor other "<!" / "<?" markup opens one), so a document that
// passes is never deeper for TinyXML than for the scan.
// XML's first character of a name: a letter, "_", ":" or any non-ASCII
// byte. TinyXML also takes "<>" or "</>" and prints the nameless element
// back, so a file it read once would be refused the next time.
bool startsName(const std::string& s, size_t i) {
    if (i >= s.size()) return false;
    const unsigned char c = static_cast<unsigned char>(s[i]);
    return std::isalpha(c) || c == '_' || c == ':' || c >= 0x80;
}

bool scanDocument(const std::string& s) {
    size_t i = startsWith(s, 0, "\xEF\xBB\xBF") ? 3 : 0;
    int depth = 0;
    while (i < s.size()) {
        const char c = s[i];
        if (c != '<') {
            if (c == '\0' || (depth == 0 && !isBlank(c))) return false;
            ++i;
            continue;
        }
        size_t end = std::string::npos;
        if (startsWith(s, i, "<!--")) {
            end = s.find("-->", i + 4);
            if (end == std::string::npos) return false;
            i = end + 3;
            continue;
        }
        if (startsWith(s, i, "<![CDATA[")) {
            end = s.find("]]>", i + 9);
            if (depth == 0 || end == std::string::npos) return false;
            i = end + 3;
            continue;
        }
        if (startsWith(s, i, "</")) {
            end = markupEnd(s, i + 2, true);
            if (depth == 0 || end == std::string::npos || !startsName(s, i + 2)) return false;
            --depth;
        } else if (startsWith(s, i, "<!") || startsWith(s, i, "<?")) {
            end = markupEnd(s, i + 2, false);
            if (end == std::string::npos) return false;
        } else {
            if (++depth > kMaxDepth || !startsName(s, i + 1)) return false;
            end = markupEnd(s, i + 1, true);
            if (end == std::string::npos) return false;
            if (s[end - 1] == '/') --depth;  // an empty element: <tag/>
        }
        i = end + 1;
    }
    return depth == 0;
}

// Whether the bytes may reach TinyXML: the scan first, since it is cheap and
// refuses what TinyXML cannot take safely, then the judge.
bool judged(const std::string& bytes) {
    return scanDocument(bytes) && ofxXmlIsWellFormed(ofUtf8ReadingStrayBytesAsLatin1(bytes));
}

// What stands at the top of a parsed document: exactly one element, and
// beside it only comments, a declaration (first), a DOCTYPE or processing
// instructions. TinyXML itself skips text after the root and takes a second
// root, which would let a file with garbage after it pass for well-formed.
bool singleDocument(const TiXmlDocument& doc) {
    int elements = 0;
    for (const TiXmlNode* n = doc.FirstChild(); n; n = n->NextSibling()) {
        if (n->ToElement()) {
            ++elements;
        } else if (n->ToDeclaration()) {
            if (n != doc.FirstChild()) return false;
        } else if (const TiXmlUnknown* other = n->ToUnknown()) {
            const std::string& v = other->ValueStr();
            if (v.compare(0, 8, "!DOCTYPE") != 0 && v.compare(0, 1, "?") != 0) return false;
        } else if (!n->ToComment()) {
            return false;
        }
    }
    return elements == 1;
}

bool readAll(FILE* fp, std::string& bytes) {
    char buffer[65536];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, fp)) > 0) bytes.append(buffer, n);
    return !std::ferror(fp);
}

int countElements(const TiXmlNode* parent, const std::string& tag) {
    int n = 0;
    for (const TiXmlElement* e = parent->FirstChildElement(tag); e; e = e->NextSiblingElement(tag))
        ++n;
    return n;
}

}  // namespace

ofxXmlSettings::ofxXmlSettings() : doc_(new TiXmlDocument), level_(doc_.get()) {}

ofxXmlSettings::~ofxXmlSettings() = default;

TiXmlNode* ofxXmlSettings::level() const { return level_; }

const ofxXmlSettings::Cursor* ofxXmlSettings::cursorFor(const std::string& tag) const {
    for (const Cursor& c : cursors_) {
        if (c.parent == level_ && c.tag == tag) return &c;
    }
    return nullptr;
}

void ofxXmlSettings::remember(const Cursor& cursor) const {
    for (Cursor& c : cursors_) {
        if (c.parent == cursor.parent && c.tag == cursor.tag) {
            c = cursor;
            return;
        }
    }
    cursors_.push_back(cursor);
}

TiXmlElement* ofxXmlSettings::find(const std::string& tag, int which) const {
    if (which < 0) return nullptr;
    const Cursor* known = cursorFor(tag);
    const int knownCount = known ? known->count : -1;
    TiXmlElement* e = nullptr;
    int i = 0;
    if (known && which >= known->which) {
        e = known->element;
        i = known->which;
    } else {
        e = level_->FirstChildElement(tag);
    }
    for (; e && i < which; ++i) e = e->NextSiblingElement(tag);
    if (e) remember(Cursor{level_, tag, which, e, knownCount});
    return e;
}

void ofxXmlSettings::resetDocument() {
    doc_.reset(new TiXmlDocument);
    level_ = doc_.get();
    cursors_.clear();
}

bool ofxXmlSettings::loadFile(const std::string& path) {
    return guarded(false, [&] {
        resetDocument();
        const std::string file = ofToDataPath(path);
        // TinyXML sizes its buffer from the file's length, which means nothing
        // for a folder or a pipe: only regular files are read.
        struct stat info;
        if (::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
        FILE* fp = std::fopen(file.c_str(), "rb");
        if (!fp) return false;
        // The scan reads through the same open file that TinyXML then reads
        // again, so both see the same bytes even if the file is replaced
        // meanwhile. The FILE* loader, unlike Parse, turns CR LF and lone CR
        // into LF.
        std::string bytes;
        bool ok = readAll(fp, bytes) && judged(bytes) && std::fseek(fp, 0, SEEK_SET) == 0;
        bytes = std::string();
        ok = ok && doc_->LoadFile(fp, TIXML_DEFAULT_ENCODING) && !doc_->Error() && singleDocument(*doc_);
        std::fclose(fp);
        if (!ok) resetDocument();
        level_ = doc_.get();
        return ok;
    });
}

bool ofxXmlSettings::loadFromBuffer(const std::string& text) {
    return guarded(false, [&] {
        resetDocument();
        if (!judged(text)) return false;
        doc_->Parse(text.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
        const bool ok = !doc_->Error() && singleDocument(*doc_);
        if (!ok) resetDocument();
        level_ = doc_.get();
        return ok;
    });
}

std::string ofxXmlSettings::toString() const {
    return guarded(std::string(), [&] {
        // TiXmlPrinter lays out differently (an empty text beside child
        // elements becomes a blank line), so the FILE* printer is used.
        char* data = nullptr;
        size_t size = 0;
        FILE* mem = open_memstream(&data, &size);
        if (!mem) return std::string();
        doc_->Print(mem, 0);
        const bool ok = std::fflush(mem) == 0;
        std::fclose(mem);
        std::string bytes = ok && data ? std::string(data, size) : std::string();
        std::free(data);
        return bytes;
    });
}

bool ofxXmlSettings::saveFile(const std::string& path) {
    return guarded(false, [&] {
        const std::string bytes = toString();
        if (bytes.empty() && doc_->FirstChild()) return false;  // printing failed
        return ofWriteFileAtomically(ofToDataPath(path), bytes);
    });
}

bool ofxXmlSettings::tagExists(const std::string& tag, int which) const {
    return find(tag, which) != nullptr;
}

int ofxXmlSettings::getNumTags(const std::string& tag) const { return countElements(level_, tag); }

bool ofxXmlSettings::pushTag(const std::string& tag, int which) {
    TiXmlElement* e = find(tag, which);
    if (!e) return false;
    level_ = e;
    return true;
}

int ofxXmlSettings::popTag() {
    if (level_ != doc_.get() && level_->Parent()) {
        const TiXmlNode* left = level_;
        cursors_.erase(std::remove_if(cursors_.begin(), cursors_.end(),
                                      [left](const Cursor& c) { return c.parent == left; }),
                       cursors_.end());
        level_ = level_->Parent();
    }
    return getPushLevel();
}

int ofxXmlSettings::getPushLevel() const {
    int depth = 0;
    for (const TiXmlNode* n = level_; n && n != doc_.get(); n = n->Parent()) ++depth;
    return depth;
}

int ofxXmlSettings::getValue(const std::string& tag, int defaultValue, int which) const {
    return guarded(defaultValue, [&] {
        const char* text = valueText(find(tag, which));
        return text ? ofToInt(text) : defaultValue;
    });
}

double ofxXmlSettings::getValue(const std::string& tag, double defaultValue, int which) const {
    return guarded(defaultValue, [&] {
        const char* text = valueText(find(tag, which));
        return text ? ofToDouble(text) : defaultValue;
    });
}

std::string ofxXmlSettings::getValue(const std::string& tag, const std::string& defaultValue,
                                     int which) const {
    return guarded(defaultValue, [&] {
        const char* text = valueText(find(tag, which));
        return text ? std::string(text) : defaultValue;
    });
}

int ofxXmlSettings::setValue(const std::string& tag, int value, int which) {
    return guarded(-1, [&] { return setValue(tag, std::to_string(value), which); });
}

int ofxXmlSettings::setValue(const std::string& tag, double value, int which) {
    return guarded(-1, [&] { return setValue(tag, ofRealToString(value), which); });
}

int ofxXmlSettings::setValue(const std::string& tag, const std::string& value, int which) {
    return guarded(-1, [&] {
        if (TiXmlElement* e = find(tag, which)) {
            setText(e, value);
            return which;
        }
        return addValue(tag, value);
    });
}

int ofxXmlSettings::addTag(const std::string& tag) { return addValue(tag, std::string()); }

int ofxXmlSettings::addValue(const std::string& tag, const std::string& value) {
    return guarded(-1, [&] {
        const Cursor* known = cursorFor(tag);
        const int index = known && known->count >= 0 ? known->count : countElements(level_, tag);
        TiXmlElement element(tag);
        element.InsertEndChild(TiXmlText(value));
        TiXmlNode* added = level_->InsertEndChild(element);
        if (!added) return -1;
        remember(Cursor{level_, tag, index, added->ToElement(), index + 1});
        return index;
    });
}

int ofxXmlSettings::addValue(const std::string& tag, int value) {
    return guarded(-1, [&] { return addValue(tag, std::to_string(value)); });
}

int ofxXmlSettings::addAttribute(const std::string& tag, const std::string& attribute, int value,
                                 int which) {
    return guarded(-1, [&] {
        TiXmlElement* e = find(tag, which);
        if (!e) return -1;
        e->SetAttribute(attribute, value);
        return which;
    });
}

int ofxXmlSettings::getAttribute(const std::string& tag, const std::string& attribute,
                                 int defaultValue, int which) const {
    return guarded(defaultValue, [&] {
        const TiXmlElement* e = find(tag, which);
        const char* text = e ? e->Attribute(attribute.c_str()) : nullptr;
        if (!text || !startsWithInteger(text)) return defaultValue;
        return ofToInt(text);
    });
}
