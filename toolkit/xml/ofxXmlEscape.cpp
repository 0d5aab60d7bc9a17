// Element text escaped by TinyXML's own encoder, the one its printer uses,
// so that a document printed piece by piece has the bytes saveFile would
// give it.
#include "ofxXmlEscape.h"

#include <tinyxml.h>

void ofxXmlAppendEscaped(std::string& out, const std::string& text) {
    // TinyXML copies a text node through its C string when the node goes
    // into the document, so nothing after a zero byte is ever printed.
    const size_t end = text.find('\0');
    if (end == std::string::npos) {
        TiXmlBase::EncodeString(text, &out);
    } else {
        TiXmlBase::EncodeString(text.substr(0, end), &out);
    }
}
