// The log-in screen's handler and the log-in step of update: START turns
// what was typed into a pending log-in; the step resolves it (on the server
// kiosk from its own user table, on a client through the server) and begins
// the participant's run.
#include "testApp.h"

namespace {

const char* const kWhiteSpace = " \t\n\v\f\r";

std::string trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(kWhiteSpace);
    if (first == std::string::npos) return std::string();
    const size_t last = text.find_last_not_of(kWhiteSpace);
    return text.substr(first, last - first + 1);
}

// A button's or toggle's value; other widgets have none.
bool pressed(const ofxUIEventArgs& e) {
    const auto* button = dynamic_cast<const ofxUIButton*>(e.widget);
    return button && button->getValue();
}

void showError(ofxUICanvas* login, const std::string& message) {
    if (auto* errors = dynamic_cast<ofxUILabel*>(login->getWidget("ERRORS"))) {
        errors->setLabel(message);
        errors->setVisible(true);
    }
}

}  // namespace

void testApp::guiEventLogin(ofxUIEventArgs& e) {
    if (!e.widget) return;
    const std::string name = e.getName();

    if (loginRequested && (name == "START" || name == "NEW" || name == "EXISTING")) {
        // One log-in at a time: a second request would get the reply meant
        // for the first, and a rejected entry would empty the pending
        // loginId. The radio shows the pending participant's kind again.
        if (name != "START") {
            if (auto* radio = dynamic_cast<ofxUIRadio*>(guiLogin->getWidget("USER")))
                radio->activateToggle(isNewUser ? "NEW" : "EXISTING");
        }
        return;
    }

    if (name == "START" && pressed(e)) {
        auto* input = dynamic_cast<ofxUITextInput*>(guiLogin->getWidget("ID"));
        if (!input) return;
        const std::string lowered = ofToLower(input->getTextString());
        input->setTextString("");
        loginId.clear();
        const std::string entry = trimmed(lowered);

        if (isNewUser) {
            if (entry.size() < 2) {
                showError(guiLogin, "ERROR! PLEASE ENTER YOUR NAME AGAIN");
                return;
            }
            loginId = prefixFromName(entry);
            loginFullName = entry;
            loginDate = ofGetTimestampString();
            showLoginHelp = false;
            showDescription = false;
            showHighScores = false;
            loginRequested = true;
            if (isClient) requestToSend = true;
            // The instructions open at once; the user ID follows when the
            // log-in completes.
            guiLogin->disable();
            guiInstructions->enable();
        } else {
            if (entry.size() < 3) {
                showError(guiLogin, "ERROR! PLEASE ENTER YOUR ID AGAIN");
                return;
            }
            loginId = entry;
            loginRequested = true;
            if (isClient) requestToSend = true;
        }
        return;
    }

    if (name == "SCORES" && pressed(e)) {
        buildHighscoreText();
        showHighScores = !showHighScores;
        return;
    }

    if (e.getKind() == OFX_UI_WIDGET_TOGGLE && pressed(e)) {
        auto* label = dynamic_cast<ofxUILabel*>(guiLogin->getWidget("NAME"));
        if (name == "NEW") {
            isNewUser = true;
            if (label) label->setLabel("NAME");
        } else if (name == "EXISTING") {
            isNewUser = false;
            if (label) label->setLabel("ID");
        }
    }
}

void testApp::processPendingLogin() {
    if (!loginRequested) return;
    int numericId = -1;
    if (!isClient) {
        if (isNewUser && !loginAwaitsDisk) {
            std::string newUserId;
            loginNumericId = registerUser(loginId, loginFullName, loginDate, newUserId);
            if (loginNumericId == -1) {
                // A refused registration (the table is full) ends as a failed
                // log-in; nothing new needs to reach the disk.
                completeLogin(-1);
                return;
            }
            loginId = newUserId;
            loginGeneration = requestUsersSave();
            loginAwaitsDisk = true;
        }
        if (loginAwaitsDisk) {
            // The participant learns the user ID only once users.xml holds
            // it: after a crash it must not go to someone else. The frames go
            // on meanwhile; the instructions screen is already up.
            if (usersFile.writtenGeneration() < loginGeneration) return;
            loginAwaitsDisk = false;
            numericId = loginNumericId;
        } else {
            numericId = findUserIdByName(loginId);
        }
    } else if (!exchangeWithServer(numericId)) {
        return;  // no reply yet: still pending, asked again next frame
    }
    completeLogin(numericId);
}

void testApp::completeLogin(int numericId) {
    if (numericId == -1) {
        showError(guiLogin, "ERROR! THE USER WITH THIS ID DOESN'T EXIST IN THE DATABASE");
        loginRequested = false;
        // A new participant has already left for the instructions screen; a
        // refusal (which only a misbehaving server could send) would stay
        // unseen there, so bring the log-in screen back with its message.
        if (isNewUser && guiInstructions && guiInstructions->isEnabled()) {
            guiInstructions->disable();
            guiLogin->enable();
            showLoginHelp = true;
            showDescription = true;
        }
        return;
    }
    tapping.userID = numericId;
    tapping.fileStem = loginId;
    if (!isClient) requestUsersSave();
    beginRun();
}
