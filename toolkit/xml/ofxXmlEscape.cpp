// Element text escaped by TinyXML's own encoder, the one its printer uses,
// so that a document printed piece by piece has the bytes saveFile would
// give it.
#include "ofxXmlEscape.h"

#include <tinyxml.h>

void ofxXmlAppendEscaped(std::string& out, const std::string& text) {
    TiXmlBase::EncodeString(text, &out);
}
