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
// TinyXML is lenient: it reads a control character, a bare "&" or an
// undefined entity in a text as if nothing were wrong, and it knows no
// encoding but UTF-8 and a byte each. So libxml2 reads the bytes first
// (ofxXmlWellFormed.h): it decodes them to UTF-8 and judges whether they are
// one well-formed document. A document the judge refuses is not loaded,
// whatever TinyXML would make of it; one it takes reaches TinyXML in UTF-8,
// read as UTF-8, so that a character reference is the character it names.
#include "ofxXmlSettings.h"

#include <sys/stat.h>
#include <tinyxml.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <utility>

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

// What stands at the top of a parsed document: exactly one element, and
// beside it only comments, a declaration (first) or processing instructions.
// The judge has already refused anything else; this holds TinyXML's reading
// of the same text to it.
bool singleDocument(const TiXmlDocument& doc) {
    int elements = 0;
    for (const TiXmlNode* n = doc.FirstChild(); n; n = n->NextSibling()) {
        if (n->ToElement()) {
            ++elements;
        } else if (n->ToDeclaration()) {
            if (n != doc.FirstChild()) return false;
        } else if (const TiXmlUnknown* other = n->ToUnknown()) {
            const std::string& v = other->ValueStr();
            if (v.compare(0, 1, "?") != 0) return false;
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
        loadError_.clear();
        const std::string file = ofToDataPath(path);
        struct stat info;
        if (::stat(file.c_str(), &info) != 0) {
            // No file is no damage: there is nothing to say about it.
            if (errno != ENOENT) loadError_ = std::strerror(errno);
            return false;
        }
        if (!S_ISREG(info.st_mode)) {
            loadError_ = "not a regular file";
            return false;
        }
        FILE* fp = std::fopen(file.c_str(), "rb");
        if (!fp) {
            loadError_ = std::strerror(errno);
            return false;
        }
        std::string bytes;
        const bool read = readAll(fp, bytes);
        std::fclose(fp);
        if (!read) {
            loadError_ = "reading it failed";
            return false;
        }
        return parse(std::move(bytes), true);
    });
}

bool ofxXmlSettings::loadFromBuffer(const std::string& text) {
    return guarded(false, [&] {
        resetDocument();
        loadError_.clear();
        return parse(text, false);
    });
}

namespace {

// The document now holds UTF-8, whatever encoding its file declared: a
// declaration of another encoding would make its print mean other letters
// to the next reader ("é" printed in UTF-8 under ISO-8859-1 reads "Ã©").
void declareUtf8(TiXmlDocument& doc) {
    TiXmlNode* first = doc.FirstChild();
    const TiXmlDeclaration* declaration = first ? first->ToDeclaration() : nullptr;
    if (!declaration || !*declaration->Encoding()) return;
    std::string encoding = declaration->Encoding();
    std::transform(encoding.begin(), encoding.end(), encoding.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (encoding == "UTF-8" || encoding == "UTF8") return;
    const TiXmlDeclaration utf8(declaration->Version(), "UTF-8", declaration->Standalone());
    doc.ReplaceChild(first, utf8);
}

}  // namespace

bool ofxXmlSettings::parse(std::string text, bool asFile) {
    if (!ofxXmlReadAsUtf8(text, &loadError_)) return false;
    bool ok = false;
    if (asFile) {
        // TinyXML's FILE* loader, unlike Parse, turns CR LF and a lone CR into
        // LF, as XML reads a line end; it reads the decoded text from memory.
        FILE* mem = fmemopen(&text[0], text.size(), "rb");
        ok = mem && doc_->LoadFile(mem, TIXML_ENCODING_UTF8);
        if (mem) std::fclose(mem);
    } else {
        doc_->Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
        ok = true;
    }
    ok = ok && !doc_->Error() && singleDocument(*doc_);
    if (!ok) {
        // Not expected once the judge has passed the text.
        loadError_ = doc_->Error() ? doc_->ErrorDesc() : "not one document for TinyXML";
        resetDocument();
    } else {
        declareUtf8(*doc_);
    }
    level_ = doc_.get();
    return ok;
}

const std::string& ofxXmlSettings::getLoadError() const { return loadError_; }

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
