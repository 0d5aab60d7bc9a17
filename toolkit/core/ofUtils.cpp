// String, number, data-folder and time-stamp helpers. Numbers are read the way
// a formatted stream read does (a prefix, never an error) and reals are
// printed the way the kiosk's files have always printed them, with a
// three-digit exponent.
#include "ofUtils.h"

#include <Poco/DateTimeFormatter.h>
#include <Poco/LocalDateTime.h>

#include <cctype>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

bool isBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Length of the decimal real ([sign] digits [. digits] [e [sign] digits]) at
// the start of s; 0 when there is none. Hex, "inf" and "nan" are not numbers
// here, as they are not for a stream read.
size_t realPrefixLength(const std::string& s, size_t from) {
    size_t i = from;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t digits = 0;
    while (i < s.size() && isDigit(s[i])) ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && isDigit(s[i])) ++i, ++digits;
    }
    if (digits == 0) return 0;
    // An exponent counts only when it has digits ("1e" reads as 1).
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
        if (j < s.size() && isDigit(s[j])) {
            while (j < s.size() && isDigit(s[j])) ++j;
            i = j;
        }
    }
    return i - from;
}

}  // namespace

std::string ofToDataPath(const std::string& path, bool absolute) {
    std::string result = path;
    const bool rooted = !path.empty() && path[0] == '/';
    const bool drive = path.size() > 1 && path[1] == ':';
    const bool inData = path.compare(0, 5, "data/") == 0;
    if (!rooted && !drive && !inData) result = "data/" + path;
    if (absolute && !result.empty() && result[0] != '/' && !drive) {
        std::error_code ec;
        const auto cwd = std::filesystem::current_path(ec);
        if (!ec) result = (cwd / result).string();
    }
    return result;
}

int ofToInt(const std::string& text) {
    // strtol does what a formatted read does: blanks, sign, digits, then stop.
    // Out-of-range values saturate, as an overflowing stream read does.
    const long long v = std::strtoll(text.c_str(), nullptr, 10);
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

double ofToDouble(const std::string& text) {
    size_t start = 0;
    while (start < text.size() && isBlank(text[start])) ++start;
    const size_t len = realPrefixLength(text, start);
    if (len == 0) return 0.0;
    // from_chars ignores the locale (strtod would take a decimal comma under
    // some locales) but does not take a leading '+'.
    const char* first = text.data() + start;
    const char* last = first + len;
    if (*first == '+') ++first;
    double value = 0.0;
    const auto res = std::from_chars(first, last, value, std::chars_format::general);
    if (res.ec == std::errc::result_out_of_range) {
        // Too large or too small for a double: saturate like strtod.
        return std::strtod(std::string(first, last).c_str(), nullptr);
    }
    return res.ec == std::errc() ? value : 0.0;
}

float ofToFloat(const std::string& text) { return static_cast<float>(ofToDouble(text)); }

std::string ofRealToString(double value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", value);
    std::string s(buf);
    // printf gives at least two exponent digits; the files carry three.
    const size_t e = s.find('e');
    if (e != std::string::npos && e + 2 < s.size()) {
        const size_t digitsAt = e + 2;  // after 'e' and the sign
        const size_t digits = s.size() - digitsAt;
        if (digits < 3) s.insert(digitsAt, 3 - digits, '0');
    }
    return s;
}

std::vector<std::string> ofSplitString(const std::string& source, const std::string& delimiter) {
    // n delimiters always give n + 1 pieces, so an empty source is one empty
    // piece and a trailing delimiter leaves an empty last piece.
    std::vector<std::string> pieces;
    if (delimiter.empty()) {
        pieces.push_back(source);
        return pieces;
    }
    size_t from = 0;
    for (;;) {
        const size_t at = source.find(delimiter, from);
        if (at == std::string::npos) {
            pieces.push_back(source.substr(from));
            return pieces;
        }
        pieces.push_back(source.substr(from, at - from));
        from = at + delimiter.size();
    }
}

std::string ofJoinString(const std::vector<std::string>& pieces, const std::string& delimiter) {
    std::string out;
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0) out += delimiter;
        out += pieces[i];
    }
    return out;
}

size_t ofUtf8SequenceAt(const std::string& text, size_t i, char32_t* c) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
        if (c) *c = lead;
        return 1;
    }
    // The length of the sequence and the range of its second byte; the
    // narrowed ranges after E0, ED, F0 and F4 are what shut out overlong
    // forms, surrogates and values above U+10FFFF.
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;
    char32_t value = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;  // C0, C1, F5..FF, or a continuation byte without a lead
    }
    if (text.size() - i < length) return 0;
    for (size_t k = 1; k < length; ++k) {
        const unsigned char b = static_cast<unsigned char>(text[i + k]);
        if (b < (k == 1 ? low : 0x80) || b > (k == 1 ? high : 0xBF)) return 0;
        value = (value << 6) | (b & 0x3F);
    }
    if (c) *c = value;
    return length;
}

std::string ofUtf8ReadingStrayBytesAsLatin1(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        // Runs of ASCII, the bulk of every file, are copied whole.
        size_t ascii = i;
        while (ascii < n && static_cast<unsigned char>(text[ascii]) < 0x80) ++ascii;
        out.append(text, i, ascii - i);
        i = ascii;
        if (i >= n) break;
        const size_t length = ofUtf8SequenceAt(text, i);
        if (length > 0) {
            out.append(text, i, length);
            i += length;
            continue;
        }
        // A byte on its own: only that byte is taken, and the next one may
        // start a valid sequence again, as the font reads it.
        const unsigned char b = static_cast<unsigned char>(text[i]);
        if (b >= 0xA0) {
            out += static_cast<char>(0xC0 | (b >> 6));
            out += static_cast<char>(0x80 | (b & 0x3F));
        } else {
            out += "\xEF\xBF\xBD";  // U+FFFD
        }
        ++i;
    }
    return out;
}

std::string ofToLower(const std::string& text) {
    std::string out = text;
    // Only A to Z: names in other scripts must keep their bytes intact.
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

bool ofIsStringInString(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::string ofGetTimestampString() {
    return Poco::DateTimeFormatter::format(Poco::LocalDateTime(), "%Y-%m-%d-%H-%M-%S-%i");
}
