// Song paths as a tapping file records them (see songName.h).
#include "songName.h"

#include "ofUtils.h"
#include "xmlText.h"

std::string songNameAsRecorded(const std::string& soundPath) {
    static const std::string kStandIn = "\xEF\xBF\xBD";  // U+FFFD
    const std::string utf8 = ofUtf8ReadingStrayBytesAsLatin1(soundPath);
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        char32_t c = 0;
        const size_t length = ofUtf8SequenceAt(utf8, i, &c);
        // The read-back leaves only valid sequences; a zero length cannot
        // come, but would still stand for one character.
        if (length > 0 && xmlAllowsCharacter(c)) {
            out.append(utf8, i, length);
        } else {
            out += kStandIn;
        }
        i += length > 0 ? length : 1;
    }
    return out;
}
