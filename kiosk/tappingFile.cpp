// The tapping file: one XML file per participant that carries a run from one
// visit to the next and is the analysis command's input.
//
// The writer rebuilds the whole document at every save; the analysis command
// reads it, so its bytes are fixed. The reader is lenient: whatever it cannot
// use makes the run start again at the first song, and a damaged tap list
// keeps the taps before the damage. Neither takes the run lock: every caller
// already holds it, since the MIDI thread appends to the same tap lists.
#include <algorithm>

#include "dataFiles.h"
#include "fileNames.h"
#include "songName.h"
#include "testApp.h"

namespace {

// A tap list as text: every number followed by one blank.
std::string numberList(std::stringstream& out, const std::vector<int>& values) {
    for (int v : values) out << v << ' ';
    return out.str();
}

// Reads numbers until the first piece that does not start with one; the
// numbers read before it stay (a damaged list loses only its tail).
void readNumberList(std::stringstream& in, const std::string& text, std::vector<int>& into) {
    in.str(text);
    int v = 0;
    while (in >> v) into.push_back(v);
}

}  // namespace

void testApp::saveTapping(const std::string& path) {
    ofxXmlSettings xml;
    xml.addTag("tapping");
    xml.addAttribute("tapping", "userID", tapping.userID, 0);
    xml.addAttribute("tapping", "currentSound", tapping.currentSong, 0);
    xml.pushTag("tapping", 0);

    std::stringstream& order = scratch();
    for (const tappingEntry& e : tapping.songs) order << e.songID << ' ';
    xml.setValue("songIndexes", order.str(), 0);

    // Only the songs done so far: after the last song currentSong is
    // numSounds, otherwise the current song is included.
    int saved = tapping.currentSong < numSounds ? tapping.currentSong + 1 : numSounds;
    saved = std::min(saved, static_cast<int>(tapping.songs.size()));
    for (int i = 0; i < saved; ++i) {
        const tappingEntry& e = tapping.songs[i];
        const int at = xml.addTag("song");
        xml.addAttribute("song", "songID", e.songID, at);
        xml.addAttribute("song", "tryNo", e.tryNo, at);
        xml.pushTag("song", at);
        xml.setValue("fileName", songFileName(e.songID), 0);
        xml.setValue("transcription", numberList(scratch(), e.transcription), 0);
        xml.setValue("transcription2", numberList(scratch(), e.transcription2), 0);
        xml.popTag();
    }
    xml.popTag();
    xml.saveFile(path);  // a failed save is not noticed; the run goes on
}

bool testApp::loadTapping(const std::string& path, std::vector<std::string>* fileNames) {
    ofxXmlSettings xml;
    if (!xml.loadFile(path) || !xml.tagExists("tapping", 0) ||
        xml.getAttribute("tapping", "userID", 0, 0) != tapping.userID) {
        tapping.currentSong = 0;
        return false;
    }
    xml.pushTag("tapping", 0);
    // A file with more songs than the run marks the run complete.
    const int count = xml.getNumTags("song");
    const int entries = static_cast<int>(tapping.songs.size());
    tapping.currentSong = std::min({count, numSounds, entries});
    for (int i = 0; i < tapping.currentSong; ++i) {
        tappingEntry& e = tapping.songs[i];
        e.songID = xml.getAttribute("song", "songID", i, i);
        e.tryNo = xml.getAttribute("song", "tryNo", 1, i);
        xml.pushTag("song", i);
        if (fileNames) fileNames->push_back(xml.getValue("fileName", "", 0));
        readNumberList(scratch(), xml.getValue("transcription", "", 0), e.transcription);
        readNumberList(scratch(), xml.getValue("transcription2", "", 0), e.transcription2);
        xml.popTag();
    }
    xml.popTag();
    return true;
}

std::string testApp::songFileName(int songID) {
    const bool known = songID >= 0 && songID < static_cast<int>(soundPaths.size());
    return known ? songNameAsRecorded(soundPaths[songID]) : std::string();
}

namespace {

// Kiosks on a platform that separates folders with a backslash recorded a
// song as "sounds\song.wav": the same song as this kiosk's "sounds/song.wav".
// Only the separator after the folder's name is the platform's; a backslash
// further on belongs to the file's own name.
std::string withForwardSlash(const std::string& recorded) {
    const std::string folder = "sounds\\";
    if (recorded.compare(0, folder.size(), folder) != 0) return recorded;
    std::string name = recorded;
    name[folder.size() - 1] = '/';
    return name;
}

}  // namespace

int testApp::firstChangedSong(const std::vector<std::string>& recorded) {
    // Each name the run would write now goes through a document built as the
    // writer builds it and back through the reader, so that whatever the
    // file does to a name (white space condensed, characters escaped) is done
    // to both sides of the comparison.
    const int n = static_cast<int>(std::min(recorded.size(), tapping.songs.size()));
    ofxXmlSettings written;
    written.addTag("tapping");
    written.pushTag("tapping", 0);
    for (int i = 0; i < n; ++i) {
        written.pushTag("song", written.addTag("song"));
        written.setValue("fileName", songFileName(tapping.songs[i].songID), 0);
        written.popTag();
    }
    written.popTag();
    ofxXmlSettings read;
    const bool readable = read.loadFromBuffer(written.toString()) && read.pushTag("tapping", 0);
    for (int i = 0; i < n; ++i) {
        // A song element without a name cannot tell; it resumes as it is.
        if (recorded[i].empty()) continue;
        if (!readable || !read.pushTag("song", i)) return i;
        const bool same = read.getValue("fileName", "", 0) == withForwardSlash(recorded[i]);
        read.popTag();
        if (!same) return i;
    }
    return -1;
}

std::string testApp::tappingFilePath() {
    std::stringstream& path = scratch();
    path << "data/" << fileNameForUserId(tapping.fileStem) << ".xml";
    return path.str();
}

std::string testApp::resultFilePath() {
    std::stringstream& path = scratch();
    path << "data/" << fileNameForUserId(tapping.fileStem) << "out.xml";
    return path.str();
}

void testApp::adoptLatin1NamedFiles() {
    const std::string latin1 = latin1FileNameForUserId(tapping.fileStem);
    if (latin1.empty()) return;
    adoptLatin1NamedFile(tappingFilePath(), "data/" + latin1 + ".xml");
    adoptLatin1NamedFile(resultFilePath(), "data/" + latin1 + "out.xml");
}
