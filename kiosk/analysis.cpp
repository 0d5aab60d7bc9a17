// The analysis command: built from the appToLaunchPath template, run once
// per finished run through /bin/sh on the worker thread, waited for by
// polling in update, and its result (OverallMean) entered in the high-score
// table and told to the participant. Also the thank-you screen's FINISH.
//
// The user ID comes from a participant's name and may hold any character,
// so every text put into the command line is quoted for /bin/sh; texts made
// only of harmless characters go in unchanged, so ordinary folders and user
// IDs of letters and digits read as they are.
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "fileNames.h"
#include "testApp.h"

void threadedObject::threadedFunction() {
    while (isThreadRunning()) {
        if (runCount != 0) continue;
        if (!lock()) continue;
        runCount = 1;
        // The command may outlast the kiosk: while it runs the worker holds
        // only its own copy of the line, and when the object is gone by the
        // time it ends the worker returns without touching it.
        const std::string line = command;
        int ended = -1;
        const bool objectStillHere =
            callWithoutObject([&line, &ended] { ended = std::system(line.c_str()); });
        if (!objectStillHere) return;
        status = ended;
        unlock();
        stopThread(true);
        runCount = 0;
    }
}

namespace {

// Letters, digits and the punctuation of ordinary paths mean nothing to the
// shell; every other character gets the text quoted.
bool needsNoQuoting(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return c != '\0' && std::strchr("/._-+,:@%", c) != nullptr;
}

// One /bin/sh word that stands for exactly this text.
std::string shellWord(const std::string& text) {
    bool plain = !text.empty();
    for (unsigned char c : text) plain = plain && needsNoQuoting(c);
    if (plain) return text;
    std::string word = "'";
    for (char c : text) {
        if (c == '\'')
            word += "'\\''";
        else
            word += c;
    }
    return word + "'";
}

// The template with its placeholders replaced, remembering which characters
// were put in, so that they can be quoted when the line is finished.
class CommandLine {
public:
    explicit CommandLine(std::string templ)
        : text_(std::move(templ)), inserted_(text_.size(), false) {}

    // Replaces the first occurrence of the placeholder. The search runs over
    // the line as it stands, earlier insertions included.
    void replaceFirst(const std::string& placeholder, const std::string& value) {
        const size_t at = text_.find(placeholder);
        if (at == std::string::npos) return;
        text_.replace(at, placeholder.size(), value);
        inserted_.erase(inserted_.begin() + static_cast<std::ptrdiff_t>(at),
                        inserted_.begin() + static_cast<std::ptrdiff_t>(at + placeholder.size()));
        inserted_.insert(inserted_.begin() + static_cast<std::ptrdiff_t>(at), value.size(), true);
    }

    // Every run of inserted characters becomes one quoted word, so a later
    // placeholder found inside an earlier insertion cannot open or close a
    // quote: nothing that was put in ever reaches the shell as syntax.
    std::string quoted() const {
        std::string out;
        size_t i = 0;
        while (i < text_.size()) {
            if (!inserted_[i]) {
                out += text_[i++];
                continue;
            }
            const size_t start = i;
            while (i < text_.size() && inserted_[i]) ++i;
            out += shellWord(text_.substr(start, i - start));
        }
        return out;
    }

private:
    std::string text_;
    std::vector<bool> inserted_;
};

enum class resultTrouble { none, missing, unreadable, noScore };

// One line for the experimenter when the command failed or left no score:
// the participant sees only the score, and a 0 from a broken command looks
// like a real one.
void reportAnalysisTrouble(int status, const std::string& command, const std::string& resultFile,
                           resultTrouble trouble, float score) {
    std::string failed;
    if (status == -1) {
        failed = "could not be started";
    } else if (status != threadedObject::kNoStatus && WIFSIGNALED(status)) {
        failed = "was ended by signal " + std::to_string(WTERMSIG(status));
    } else if (status != threadedObject::kNoStatus && WIFEXITED(status) &&
               WEXITSTATUS(status) != 0) {
        const int code = WEXITSTATUS(status);
        failed = "exited with status " + std::to_string(code);
        if (code == 127) failed += " (the shell found no such command)";
        if (code == 126) failed += " (the shell cannot run it)";
        // The shell's way of telling that the program it ran was killed.
        if (code > 128 && code <= 128 + 64)
            failed += " (ended by signal " + std::to_string(code - 128) + ")";
    }
    if (failed.empty() && trouble == resultTrouble::none) return;

    std::string file;
    switch (trouble) {
        case resultTrouble::none:
            file = "its result " + resultFile + " gave the score " +
                   ofRealToString(static_cast<double>(score));
            break;
        case resultTrouble::missing:
            file = "the result file " + resultFile + " is missing, so the score is 0";
            break;
        case resultTrouble::unreadable:
            file = "the result file " + resultFile + " cannot be read as XML, so the score is 0";
            break;
        case resultTrouble::noScore:
            file = "the result file " + resultFile +
                   " holds no <results><OverallMean>, so the score is 0";
            break;
    }
    if (!failed.empty()) {
        ofLogError() << "the analysis command " << failed << ": " << command << "; " << file;
    } else if (status == threadedObject::kNoStatus) {
        // No command ran for this result (a participant who had done every song).
        ofLogError() << file;
    } else {
        ofLogError() << file << " (the analysis command exited with status 0: " << command << ")";
    }
}

}  // namespace

void testApp::launchAnalysisScript() {
    if (scriptThread.isThreadRunning()) return;

    CommandLine line(appToLaunchPath);
    line.replaceFirst("path", ofFilePath::getAbsolutePath(scriptDirectory, true));

    // The files are the very ones the kiosk writes and reads: the data folder
    // below the working directory, named by fileNameForUserId.
    const std::string dataFolder = ofFilePath::getAbsolutePath("", true);
    const std::string fileName = fileNameForUserId(tapping.fileStem);
    scratch() << dataFolder << "/" << fileName << ".xml";
    line.replaceFirst("xmlin", scratchStream.str());
    scratch() << dataFolder << "/" << fileName << "out.xml";
    line.replaceFirst("xmlout", scratchStream.str());

    scriptThread.command = line.quoted();
    scriptThread.status = threadedObject::kNoStatus;
    scriptThread.startThread(true, false);
}

void testApp::analysisWaitStep() {
    ofxUIWidget* waitTapping = guiTapping->getWidget("PLEASE WAIT...");
    ofxUIWidget* waitThanks = guiThanks->getWidget("PLEASE WAIT...");
    if (waitTapping) waitTapping->setVisible(true);
    if (waitThanks) waitThanks->setVisible(true);
    if (scriptThread.isThreadRunning()) return;

    if (ofxUIWidget* finish = guiThanks->getWidget("FINISH")) finish->setVisible(true);
    if (waitTapping) waitTapping->setVisible(false);
    if (waitThanks) waitThanks->setVisible(false);
    applyScriptResults();
    saveScores("data/scores.xml");
    showResults = true;
    scriptPending = false;
}

void testApp::applyScriptResults() {
    scriptThread.waitForThread(true);

    const int current = tapping.currentSong;
    const int noTapped = current < numSounds ? current + 1 : numSounds;

    float score = 0;
    const std::string resultFile = resultFilePath();
    resultTrouble trouble = resultTrouble::none;
    {
        ofxXmlSettings result;
        struct stat info;
        if (::stat(ofToDataPath(resultFile).c_str(), &info) != 0 && errno == ENOENT) {
            trouble = resultTrouble::missing;
        } else if (!result.loadFile(resultFile)) {
            trouble = resultTrouble::unreadable;
        } else if (!result.tagExists("results", 0)) {
            trouble = resultTrouble::noScore;
        } else {
            result.pushTag("results", 0);
            if (!result.tagExists("OverallMean", 0)) trouble = resultTrouble::noScore;
            score = scoreAsStored(result.getValue("OverallMean", 0.0, 0));
            result.popTag();
        }
    }
    reportAnalysisTrouble(scriptThread.status.exchange(threadedObject::kNoStatus),
                          scriptThread.command, resultFile, trouble, score);

    setScore(tapping.userID, tapping.fileStem, score, noTapped);
    sortScores();
    const int position = scoreIndexById(tapping.userID) + 1;

    std::stringstream& s = scratch();
    s << "Your tapping score is " << ofRealToString(static_cast<double>(score))
      << ". <> You have tapped " << noTapped << " songs."
      << " <> Your position in the highscore table is " << position << ".";
    if (noTapped < numSounds) {
        s << " <> You can improve your score by resuming tapping at a later time.";
    } else {
        s << " <> You tapped all the songs.";
    }

    resultsText.setText(s.str());
    resultsText.wrapTextX(static_cast<float>(ofGetHeight() - 8));
    resultsText.setColor(240, 240, 240, 180);
}

void testApp::stopAnalysisThread() {
    // Never waits: a command that still runs is left to finish by itself.
    scriptThread.stopThread(true);
    scriptThread.runCount = 0;
}

void testApp::guiEventThanks(ofxUIEventArgs& e) {
    auto* finish = dynamic_cast<ofxUIButton*>(e.widget);
    if (!finish || e.getName() != "FINISH" || !finish->getValue()) return;

    stopAnalysisThread();
    {
        std::lock_guard<std::mutex> lock(runLock);
        tapping.reset();
    }
    playsOfCurrentSong = 0;
    showLoginHelp = true;
    showDescription = true;
    showTapInstructions = false;
    finish->setValue(false);

    if (auto* user = dynamic_cast<ofxUIRadio*>(guiLogin->getWidget("USER")))
        user->activateToggle("NEW");
    isNewUser = true;
    if (auto* name = dynamic_cast<ofxUILabel*>(guiLogin->getWidget("NAME"))) name->setLabel("NAME");

    showResults = false;
    guiThanks->disable();
    guiLogin->enable();
}
