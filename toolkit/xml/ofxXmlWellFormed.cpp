// Decoding and judging a file's bytes with libxml2 (see ofxXmlWellFormed.h).
//
// The judge is libxml2's streaming reader, not a bare SAX parse, because it
// is xmllint's own verdict that counts: a SAX parse without libxml2's tree
// callbacks passes documents that xmllint refuses (nested deeper than
// libxml2's limit, a text node beyond its size limit), while the reader
// refuses them as xmllint does. It keeps only the node it stands on, so a
// users.xml of a hundred thousand users costs no more memory than a short
// one. Its depth limit (256) also keeps TinyXML, which parses, copies and
// frees by recursion, far from the end of any thread's stack.
//
// The reader already decodes what it judges, but it hands out only what it
// parsed out of the markup. TinyXML needs the text with its markup, so the
// same libxml2 encoding handler the parser chose converts the whole file to
// UTF-8 once the judge has passed it.
#include "ofxXmlWellFormed.h"

#include <libxml/encoding.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlreader.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>

#include "ofUtils.h"

namespace {

// libxml2 sets up its global tables in xmlInitParser, which is not safe to
// run twice at once; files are read on the main thread and on the analysis
// worker.
void initOnce() {
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

void ignoreError(void*, xmlErrorPtr) {}

// The encoding a document declares, and whether it is well-formed.
struct Verdict {
    bool wellFormed = false;
    std::string declared;  // empty when the document declares none
    std::string why;       // the first error, with its line
};

void noteError(void* verdict, xmlErrorPtr error) {
    auto* v = static_cast<Verdict*>(verdict);
    if (!error || error->level < XML_ERR_ERROR || !v->why.empty()) return;
    std::string message = error->message ? error->message : "not well-formed";
    while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
        message.pop_back();
    // One line on the log: libxml2's messages may quote a piece of the file.
    std::replace(message.begin(), message.end(), '\n', ' ');
    v->why = "line " + std::to_string(error->line) + ": " + message;
}

// Reads the document through, or (firstNodeOnly) only as far as its first
// node, which is enough to have read its declaration.
Verdict judge(const std::string& text, bool firstNodeOnly = false) {
    Verdict v;
    // libxml2 takes the size as an int. No file of the kiosk comes near 2 GiB;
    // one that large is refused rather than judged in part.
    if (text.size() > static_cast<size_t>(INT_MAX)) {
        v.why = "larger than 2 GiB";
        return v;
    }
    // No XML_PARSE_NOENT (entities stay references), no XML_PARSE_DTDLOAD or
    // DTDVALID (no external DTD is read), no XML_PARSE_HUGE (xmllint's own
    // limits on depth and sizes hold).
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    xmlTextReaderPtr reader =
        xmlReaderForMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, options);
    if (!reader) {
        v.why = "libxml2 could not start reading";
        return v;
    }
    xmlTextReaderSetStructuredErrorHandler(reader, noteError, &v);
    int status = 1;
    while (status == 1) {
        status = xmlTextReaderRead(reader);
        if (status == 1 && xmlTextReaderNodeType(reader) == XML_READER_TYPE_DOCUMENT_TYPE) {
            v.why = "line " + std::to_string(xmlTextReaderGetParserLineNumber(reader)) +
                    ": a DOCTYPE, which none of the kiosk's files has";
            status = -1;
        }
        if (firstNodeOnly) break;
    }
    if (const xmlChar* declared = xmlTextReaderConstEncoding(reader))
        v.declared = reinterpret_cast<const char*>(declared);
    xmlFreeTextReader(reader);
    v.wellFormed = status == 0 && v.why.empty();
    if (!v.wellFormed && v.why.empty() && !firstNodeOnly) v.why = "not a well-formed XML document";
    return v;
}

// The encoding that libxml2 reads the text in: the one its first bytes tell
// (a byte-order mark, or the zero bytes of "<?" in UTF-16 or UCS-4), else the
// declared one. Null for UTF-8.
xmlCharEncodingHandlerPtr encodingOf(const std::string& text, const std::string& declared) {
    const int told = static_cast<int>(std::min<size_t>(text.size(), 4));
    const xmlCharEncoding detected =
        xmlDetectCharEncoding(reinterpret_cast<const unsigned char*>(text.data()), told);
    xmlCharEncodingHandlerPtr handler = nullptr;
    if (detected != XML_CHAR_ENCODING_NONE && detected != XML_CHAR_ENCODING_UTF8)
        handler = xmlGetCharEncodingHandler(detected);
    else if (!declared.empty())
        handler = xmlFindCharEncodingHandler(declared.c_str());
    if (handler && handler->name && std::strcmp(handler->name, "UTF-8") == 0) {
        xmlCharEncCloseFunc(handler);
        return nullptr;
    }
    return handler;
}

bool isUtf8(const std::string& text, const std::string& declared) {
    xmlCharEncodingHandlerPtr handler = encodingOf(text, declared);
    if (!handler) return true;
    xmlCharEncCloseFunc(handler);
    return false;
}

// The text converted by the handler, which is closed. False when it stopped
// at bytes it cannot decode; out then holds what came before them.
bool convert(xmlCharEncodingHandlerPtr handler, const std::string& text, std::string& out) {
    out.clear();
    // A UTF-8 byte-order mark before a declaration of another encoding is
    // passed over, as libxml2's parser passes it over before it switches.
    const size_t from = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    // The conversion reports a failure through libxml2's global error
    // handler, which prints; the caller reports it in its own words.
    const xmlStructuredErrorFunc savedHandler = xmlStructuredError;
    void* const savedContext = xmlStructuredErrorContext;
    xmlSetStructuredErrorFunc(nullptr, ignoreError);
    xmlBufferPtr in = xmlBufferCreateSize(text.size() + 1);
    xmlBufferPtr utf8 = xmlBufferCreateSize(text.size() * 2 + 64);
    bool ok = in && utf8 &&
              xmlBufferAdd(in, reinterpret_cast<const xmlChar*>(text.data() + from),
                           static_cast<int>(text.size() - from)) == 0;
    // A chunk may end before the input does (the output buffer grows by
    // twice the input, and a letter can take three bytes): go on while it
    // moves on. What stays unconverted without an error is the start of a
    // letter cut off at the end, which libxml2's parser leaves unread too.
    while (ok && xmlBufferLength(in) > 0) {
        const int left = xmlBufferLength(in);
        ok = xmlCharEncInFunc(handler, utf8, in) >= 0;
        if (xmlBufferLength(in) == left) break;
    }
    if (utf8)
        out.assign(reinterpret_cast<const char*>(xmlBufferContent(utf8)),
                   static_cast<size_t>(xmlBufferLength(utf8)));
    if (in) xmlBufferFree(in);
    if (utf8) xmlBufferFree(utf8);
    xmlCharEncCloseFunc(handler);
    xmlSetStructuredErrorFunc(savedContext, savedHandler);
    return ok;
}

}  // namespace

bool ofxXmlReadAsUtf8(std::string& text, std::string* why) {
    initOnce();
    Verdict v = judge(text);
    if (v.wellFormed) {
        xmlCharEncodingHandlerPtr handler = encodingOf(text, v.declared);
        if (!handler) return true;  // UTF-8 already, and valid: the judge read it so
        const std::string name = handler->name ? handler->name : v.declared;
        std::string utf8;
        if (convert(handler, text, utf8)) {
            text.swap(utf8);
            return true;
        }
        if (why) *why = "its bytes cannot be decoded from " + name;
        return false;
    }
    // A file in UTF-8 may hold raw Latin-1 letters of an older kiosk; the
    // document is judged once more with them read as such.
    if (isUtf8(text, v.declared)) {
        std::string latin1 = ofUtf8ReadingStrayBytesAsLatin1(text);
        if (latin1 != text) {
            Verdict again = judge(latin1);
            if (again.wellFormed && isUtf8(latin1, again.declared)) {
                text.swap(latin1);
                return true;
            }
            // Its fault is then one that does not lie in those bytes.
            if (!again.wellFormed) v = again;
        }
    }
    if (why) *why = v.why;
    return false;
}

std::string ofxXmlDecodedText(const std::string& bytes) {
    initOnce();
    xmlCharEncodingHandlerPtr handler = encodingOf(bytes, judge(bytes, true).declared);
    if (!handler) return bytes;
    std::string utf8;
    if (!convert(handler, bytes, utf8) && utf8.empty()) return bytes;
    return utf8;
}
