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

#include <climits>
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

}  // namespace

bool ofxXmlIsWellFormed(const std::string& text) {
    initOnce();
    // libxml2 takes the size as an int. No file of the kiosk comes near 2 GiB;
    // one that large is refused rather than judged in part.
    if (text.size() > static_cast<size_t>(INT_MAX)) return false;
    // No XML_PARSE_NOENT (entities stay references), no XML_PARSE_DTDLOAD or
    // DTDVALID (no external DTD is read), no XML_PARSE_HUGE (xmllint's own
    // limits on depth and sizes hold).
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    xmlTextReaderPtr reader =
        xmlReaderForMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, options);
    if (!reader) return false;
    xmlTextReaderSetStructuredErrorHandler(reader, ignoreError, nullptr);
    int status = 1;
    while (status == 1) status = xmlTextReaderRead(reader);
    xmlFreeTextReader(reader);
    return status == 0;
}
