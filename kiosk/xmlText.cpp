// Cleaning texts for XML 1.0 in UTF-8 (see xmlText.h).
#include "xmlText.h"

namespace {

const char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

bool allowedInXml(char32_t c) {
    if (c < 0x20) return c == 0x09 || c == 0x0A || c == 0x0D;
    return c != 0xFFFE && c != 0xFFFF;  // surrogates never decode, see below
}

}  // namespace

std::string xmlSafeText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            if (allowedInXml(lead)) out += static_cast<char>(lead);
            ++i;
            continue;
        }
        // The length of the sequence and the range of its second byte; the
        // narrowed ranges after E0, ED, F0 and F4 are what shut out overlong
        // forms, surrogates and values above U+10FFFF.
        int length = 0;
        unsigned char low = 0x80, high = 0xBF;
        char32_t c = 0;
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
        }
        if (length == 0) {  // C0, C1, F5..FF, or a continuation byte without a lead
            out += kReplacement;
            ++i;
            continue;
        }
        // Take continuation bytes while they fit; the first one that does not
        // ends the ill-formed part and starts the next character.
        size_t j = i + 1;
        for (int k = 1; k < length; ++k, ++j) {
            if (j >= n) break;
            const unsigned char b = static_cast<unsigned char>(text[j]);
            if (b < (k == 1 ? low : 0x80) || b > (k == 1 ? high : 0xBF)) break;
            c = (c << 6) | (b & 0x3F);
        }
        if (j - i != static_cast<size_t>(length)) {
            out += kReplacement;
        } else if (allowedInXml(c)) {
            out.append(text, i, j - i);
        }
        i = j;
    }
    return out;
}
