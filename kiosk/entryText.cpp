// Lower-casing, protocol marks and trimming of log-in entries (entryText.h).
#include "entryText.h"

#include <cstring>

#include "ofUtils.h"

const char* const kLoginFieldEnd = "<&>";
const char* const kMessageEndMark = "[/TCP]";
const char* const kNoBreakSpace = "\xC2\xA0";

namespace {

const char* const kWhiteSpace = " \t\n\v\f\r";

bool isWhiteSpace(char c) { return c != '\0' && std::strchr(kWhiteSpace, c) != nullptr; }

// 0xC2 is never a continuation byte, so 0xC2 0xA0 is always one whole
// no-break space, wherever it stands.
bool noBreakSpaceAt(const std::string& text, size_t at) {
    return at + 1 < text.size() && text[at] == kNoBreakSpace[0] && text[at + 1] == kNoBreakSpace[1];
}

bool endsWith(const std::string& text, const char* tail) {
    const size_t n = std::strlen(tail);
    return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

}  // namespace

std::string foldLatin1Capitals(const std::string& text) {
    std::string out = text;
    // U+00C0..U+00DE are 0xC3 0x80..0x9E in UTF-8, their small letters
    // 0xC3 0xA0..0xBE. 0xC3 is never a continuation byte, so 0xC3 and a
    // continuation byte are always one whole character, wherever they stand.
    for (size_t i = 0; i + 1 < out.size(); ++i) {
        if (static_cast<unsigned char>(out[i]) != 0xC3) continue;
        const auto second = static_cast<unsigned char>(out[i + 1]);
        if (second >= 0x80 && second <= 0x9E && second != 0x97)
            out[i + 1] = static_cast<char>(second + 0x20);
    }
    return out;
}

std::string lowerEntryLetters(const std::string& text) {
    std::string out = foldLatin1Capitals(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string withoutProtocolMarks(const std::string& text) {
    // Built up byte by byte; a mark is dropped the moment its last byte
    // arrives, so what is kept never holds one, and one that a removal joins
    // is caught when its last byte comes.
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        out += c;
        for (const char* mark : {kLoginFieldEnd, kMessageEndMark}) {
            if (endsWith(out, mark)) out.resize(out.size() - std::strlen(mark));
        }
    }
    return out;
}

namespace {

// Trimmed at both ends of white space and of no-break spaces, which would
// otherwise be invisible letters of a name or an ID.
std::string trimmed(const std::string& entry) {
    size_t first = 0;
    size_t end = entry.size();
    for (;;) {
        if (first < end && isWhiteSpace(entry[first])) {
            first += 1;
        } else if (first + 2 <= end && noBreakSpaceAt(entry, first)) {
            first += 2;
        } else {
            break;
        }
    }
    for (;;) {
        if (end > first && isWhiteSpace(entry[end - 1])) {
            end -= 1;
        } else if (end >= first + 2 && noBreakSpaceAt(entry, end - 2)) {
            end -= 2;
        } else {
            break;
        }
    }
    return entry.substr(first, end - first);
}

}  // namespace

size_t wordBlankAt(const std::string& text, size_t at) {
    if (at < text.size() && text[at] == ' ') return 1;
    return noBreakSpaceAt(text, at) ? 2 : 0;
}

// Neither lower-casing (it changes letters only, and "[/TCP]" needs
// capitals) nor trimming (it only shortens the ends) can make a mark, so the
// marks go first; the trimming comes last, after the removal has had its say
// on what the ends are.
std::string normalisedEntry(const std::string& typed) {
    return trimmed(lowerEntryLetters(withoutProtocolMarks(typed)));
}

std::string normalisedUserId(const std::string& typed) {
    return trimmed(ofToLower(withoutProtocolMarks(typed)));
}
