// Cleaning texts for XML 1.0 in UTF-8, and counting their characters (see
// xmlText.h).
#include "xmlText.h"

namespace {

const char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

bool allowedInXml(char32_t c) {
    if (c < 0x20) return c == 0x09 || c == 0x0A || c == 0x0D;
    return c != 0xFFFE && c != 0xFFFF;  // surrogates never decode, see below
}

// The length of the valid UTF-8 sequence that starts at byte i, with its
// character in c; 0 when the byte at i starts none (it stands on its own).
size_t sequenceAt(const std::string& text, size_t i, char32_t& c) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
        c = lead;
        return 1;
    }
    // The length of the sequence and the range of its second byte; the
    // narrowed ranges after E0, ED, F0 and F4 are what shut out overlong
    // forms, surrogates and values above U+10FFFF.
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        c = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        c = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;  // C0, C1, F5..FF, or a continuation byte without a lead
    }
    if (text.size() - i < length) return 0;
    for (size_t k = 1; k < length; ++k) {
        const unsigned char b = static_cast<unsigned char>(text[i + k]);
        if (b < (k == 1 ? low : 0x80) || b > (k == 1 ? high : 0xBF)) return 0;
        c = (c << 6) | (b & 0x3F);
    }
    return length;
}

}  // namespace

std::string xmlSafeText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        char32_t c = 0;
        const size_t length = sequenceAt(text, i, c);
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
        const size_t length = sequenceAt(text, i, c);
        i += length > 0 ? length : 1;
    }
    return count;
}

std::string utf8Prefix(const std::string& text, size_t n) {
    size_t i = 0;
    for (size_t taken = 0; taken < n && i < text.size(); ++taken) {
        char32_t c = 0;
        const size_t length = sequenceAt(text, i, c);
        i += length > 0 ? length : 1;
    }
    return text.substr(0, i);
}
