// The well-formedness judge over libxml2's streaming reader (see
// ofxXmlWellFormed.h).
//
// The reader, not a bare SAX parse, because it is xmllint's own verdict that
// counts: a SAX parse without libxml2's tree callbacks passes documents that
// xmllint refuses (nested deeper than libxml2's limit, a text node beyond its
// size limit), while the reader refuses them as xmllint does. It keeps only
// the node it stands on, so a users.xml of a hundred thousand users costs
// no more memory than a short one.
#include "ofxXmlWellFormed.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlreader.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>

namespace {

// libxml2 sets up its global tables in xmlInitParser, which is not safe to
// run twice at once; files are read on the main thread and on the analysis
// worker.
void initOnce() {
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

void ignoreError(void*, xmlErrorPtr) {}

struct Source {
    const std::string& text;
    size_t at = 0;
};

// Hands the text to the reader in the pieces it asks for, which lets a text
// of any length through (the memory reader takes an int size).
int readPiece(void* context, char* buffer, int length) {
    Source& source = *static_cast<Source*>(context);
    const size_t n =
        std::min(static_cast<size_t>(std::max(length, 0)), source.text.size() - source.at);
    std::memcpy(buffer, source.text.data() + source.at, n);
    source.at += n;
    return static_cast<int>(n);
}

int closeNothing(void*) { return 0; }

}  // namespace

bool ofxXmlIsWellFormed(const std::string& text) {
    initOnce();
    Source source{text};
    // No XML_PARSE_NOENT (entities stay references), no XML_PARSE_DTDLOAD or
    // DTDVALID (no external DTD is read), no XML_PARSE_HUGE (xmllint's own
    // limits on depth and sizes hold).
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    xmlTextReaderPtr reader =
        xmlReaderForIO(readPiece, closeNothing, &source, nullptr, nullptr, options);
    if (!reader) return false;
    xmlTextReaderSetStructuredErrorHandler(reader, ignoreError, nullptr);
    int status = 1;
    while (status == 1) status = xmlTextReaderRead(reader);
    xmlFreeTextReader(reader);
    return status == 0;
}
