// Maps a user ID to the stem of its files in the data folder (see fileNames.h).
#include "fileNames.h"

#include "ofUtils.h"

std::string fileNameForUserId(const std::string& userId) {
    std::string out;
    out.reserve(userId.size());
    for (unsigned char c : userId) {
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7f || c == '%') {
            out += '%';
            // Each half byte becomes one of the letters a..p: "/" (0x2F) gives "%cp", and "%"
            // (0x25) gives "%cf".
            out += static_cast<char>('a' + (c >> 4));
            out += static_cast<char>('a' + (c & 0x0f));
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string latin1FileNameForUserId(const std::string& userId) {
    std::string latin1;
    latin1.reserve(userId.size());
    bool beyondAscii = false;
    for (size_t i = 0; i < userId.size();) {
        char32_t c = 0;
        const size_t length = ofUtf8SequenceAt(userId, i, &c);
        // A zero length or a code point above U+00FF means the ID has no Latin-1 spelling, so the
        // result is empty.
        if (length == 0 || c > 0xFF) return std::string();
        beyondAscii = beyondAscii || c > 0x7F;
        latin1 += static_cast<char>(static_cast<unsigned char>(c));
        i += length;
    }
    // The Latin-1 bytes go through the same escaping, so "/", "\", "%" and control characters come
    // out alike in both names.
    return beyondAscii ? fileNameForUserId(latin1) : std::string();
}
