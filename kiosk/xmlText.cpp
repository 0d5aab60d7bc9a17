// Cleaning texts for XML 1.0 in UTF-8, and counting their characters (see
// xmlText.h).
#include "xmlText.h"

#include "ofUtils.h"

bool xmlAllowsCharacter(char32_t c) {
    if (c < 0x20) return c == 0x09 || c == 0x0A || c == 0x0D;
    return c != 0xFFFE && c != 0xFFFF;  // surrogates never decode
}

std::string xmlSafeText(const std::string& text) {
    // Stray bytes are read as the whole toolkit reads them; what is left is
    // valid UTF-8, of which only the characters XML 1.0 cannot hold go.
    const std::string utf8 = ofUtf8ReadingStrayBytesAsLatin1(text);
    std::string out;
    out.reserve(utf8.size());
    const size_t n = utf8.size();
    size_t i = 0;
    while (i < n) {
        char32_t c = 0;
        const size_t length = ofUtf8SequenceAt(utf8, i, &c);
        if (length > 0 && xmlAllowsCharacter(c)) out.append(utf8, i, length);
        i += length > 0 ? length : 1;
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
