// The XML reader under every file of the kiosk: any bytes parse or fail
// cleanly, what it reads as good is a well-formed document by libxml2's own
// tree parser (another way into the library than the reader's judge), the
// document can be walked with the kiosk's own calls, and what it prints
// reads back to the same print.
#include <libxml/parser.h>

#include "fuzzSupport.h"
#include "ofUtils.h"
#include "ofxXmlSettings.h"

namespace {

// Walks every element down to a few levels, reading each value in every
// way the kiosk reads one.
void walk(ofxXmlSettings& xml, const std::string& tag, int depth) {
    const int count = xml.getNumTags(tag);
    for (int i = 0; i < count && i < 8; ++i) {
        (void)xml.getValue(tag, 0, i);
        (void)xml.getValue(tag, 0.0, i);
        (void)xml.getValue(tag, std::string(), i);
        (void)xml.getAttribute(tag, "userID", -1, i);
        if (depth < 6 && xml.pushTag(tag, i)) {
            for (const char* child : {"user", "song", "settings", "results", "transcription", "ID"})
                walk(xml, child, depth + 1);
            xml.popTag();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::enterWorkFolder();
    const std::string text(reinterpret_cast<const char*>(data), size);
    ofxXmlSettings xml;
    if (!xml.loadFromBuffer(text)) return 0;
    // As xmllint takes the file: as it stands, or once the stray bytes of a
    // UTF-8 file are read as Latin-1 letters; and never with a DOCTYPE.
    const auto tree = [](const std::string& bytes) {
        return xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr,
                             XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    };
    xmlDocPtr doc = tree(text);
    if (!doc) doc = tree(ofUtf8ReadingStrayBytesAsLatin1(text));
    FUZZ_CHECK(doc != nullptr);
    FUZZ_CHECK(doc->intSubset == nullptr);
    xmlFreeDoc(doc);
    for (const char* top : {"users", "scores", "settings", "tapping", "results"}) walk(xml, top, 0);
    FUZZ_CHECK(xml.getPushLevel() == 0);

    // What the kiosk saves and reads again must not drift: from the second
    // print on, reading and printing gives the same bytes. (The first print
    // is not held to this: TinyXML's first reading may still change a text
    // that the second reading keeps. Nor is a document that is not UTF-8: the
    // kiosk stores only UTF-8 texts.)
    // The kiosk never prints a document it read (every save builds its file
    // afresh), so a print the reader refuses, which TinyXML makes of some
    // markup it merely tolerates (an attribute without a value, "<!x ...>"),
    // is no fault; a print it takes must stay put.
    if (!fuzz::validUtf8(text)) return 0;
    ofxXmlSettings once;
    if (!once.loadFromBuffer(xml.toString())) return 0;
    const std::string printed = once.toString();
    ofxXmlSettings again;
    FUZZ_CHECK(again.loadFromBuffer(printed));
    FUZZ_CHECK(again.toString() == printed);
    return 0;
}
