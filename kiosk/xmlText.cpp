// Cleaning texts for XML 1.0 in UTF-8, and counting their characters (see
// xmlText.h).
#include "xmlText.h"

#include "ofUtils.h"

namespace {

const char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

bool allowedInXml(char32_t c) {
    if (c < 0x20) return c == 0x09 || c == 0x0A || c == 0x0D;
    return c != 0xFFFE && c != 0xFFFF;  // surrogates never decode
}

}  // namespace

std::string xmlSafeText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        char32_t c = 0;
        const size_t length = ofUtf8SequenceAt(text, i, &c);
        if (length > 0) {
            if (allowedInXml(c)) out.append(text, i, length);
            i += length;
            continue;
        }
        // A byte on its own: only that byte is taken, and the next one may
        // start a valid character again, as the font reads it.
        const unsigned char b = static_cast<unsigned char>(text[i]);
        if (b >= 0xA0) {
            out += static_cast<char>(0xC0 | (b >> 6));
            out += static_cast<char>(0x80 | (b & 0x3F));
        } else {
            out += kReplacement;
        }
        ++i;
    }
    return out;
}

size_t utf8Length(const std::string& text) {
    size_t count = 0;
    for (size_t i = 0; i < text.size(); ++count) {
        char32_t c = 0;
        const size_t length = ofUtf8SequenceAt(text, i, &c);
        i += length > 0 ? length : 1;
    }
    return count;
}

std::string utf8Prefix(const std::string& text, size_t n) {
    size_t i = 0;
    for (size_t taken = 0; taken < n && i < text.size(); ++taken) {
        char32_t c = 0;
        const size_t length = ofUtf8SequenceAt(text, i, &c);
        i += length > 0 ? length : 1;
    }
    return text.substr(0, i);
}
