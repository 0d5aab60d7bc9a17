// Maps a user ID to the stem of its files in the data folder (see fileNames.h).
#include "fileNames.h"

std::string fileNameForUserId(const std::string& userId) {
    std::string out;
    out.reserve(userId.size());
    for (unsigned char c : userId) {
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7f || c == '%') {
            out += '%';
            out += static_cast<char>('a' + (c >> 4));
            out += static_cast<char>('a' + (c & 0x0f));
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}
