// The log-in screen's handler and the log-in step of update: START turns
// what was typed into a pending log-in; the step resolves it (on the server
// kiosk from its own user table, on a client through the server) and begins
// the participant's run.
#include "entryText.h"
#include "testApp.h"
#include "xmlText.h"

namespace {

// The kiosk's waiting text, also where a new participant's user ID will show.
const char* const kWaiting = "AUTHENTICATING...";
const char* const kCannotLogIn = "ERROR! LOG-IN NOT POSSIBLE NOW. PLEASE TRY AGAIN LATER";
// A log-in not completed by then is withdrawn.
const int kLoginTimeLimitMs = 30000;

// A button's or toggle's value; other widgets have none.
bool pressed(const ofxUIEventArgs& e) {
    const auto* button = dynamic_cast<const ofxUIButton*>(e.widget);
    return button && button->getValue();
}

void setLabelOf(ofxUICanvas* canvas, const std::string& name, const std::string& text) {
    if (!canvas) return;
    if (auto* label = dynamic_cast<ofxUILabel*>(canvas->getWidget(name))) label->setLabel(text);
}

void showError(ofxUICanvas* login, const std::string& message) {
    if (auto* errors = dynamic_cast<ofxUILabel*>(login->getWidget("ERRORS"))) {
        errors->setLabel(message);
        errors->setVisible(true);
    }
}

// At the end of a log-in: text typed into the field meanwhile (a client
// kiosk's log-in screen stays live while its server answers) may be someone
// else's, and must not greet whoever comes next.
void emptyField(ofxUICanvas* login) {
    if (!login) return;
    if (auto* input = dynamic_cast<ofxUITextInput*>(login->getWidget("ID")))
        input->setTextString("");
}

}  // namespace

void testApp::guiEventLogin(ofxUIEventArgs& e) {
    if (!e.widget) return;
    const std::string name = e.getName();

    if (name == "START" && pressed(e)) {
        auto* input = dynamic_cast<ofxUITextInput*>(guiLogin->getWidget("ID"));
        if (!input) return;
        // While a log-in is pending, the radio may show another kind than
        // the pending one (see the toggles below): START takes the entry as
        // the radio says.
        const bool newUser = loginRequested ? radioSaysNewUser() : isNewUser;
        // The protocol's marks are taken out here, on every kiosk, so that a
        // name is stored alike wherever it is typed and never shifts the
        // fields of a request. Lengths count characters of what is left: a
        // letter beyond ASCII is one, however many bytes it takes. A user ID
        // keeps its capitals beyond ASCII: the table tells Öb1 of an older
        // version from öb1 by them.
        const std::string typed = input->getTextString();
        const std::string entry = newUser ? normalisedEntry(typed) : normalisedUserId(typed);
        const bool enough = utf8Length(entry) >= (newUser ? 2u : 3u);
        if (loginRequested) {
            // Nothing typed, or too little, leaves the pending log-in alone.
            if (!enough) return;
            // Someone else stands here now: the pending log-in is withdrawn,
            // so that its late reply can never open a run for this person.
            withdrawLogin();
            isNewUser = newUser;
        }
        input->setTextString("");
        loginId.clear();

        if (isNewUser) {
            if (!enough) {
                showError(guiLogin, "ERROR! PLEASE ENTER YOUR NAME AGAIN");
                return;
            }
            loginId = prefixFromName(entry);
            loginFullName = entry;
            loginDate = ofGetTimestampString();
            showLoginHelp = false;
            showDescription = false;
            showHighScores = false;
            beginPendingLogin();
            // The instructions open at once. Until the log-in completes they
            // say that the kiosk is waiting; the user ID follows once known,
            // never the one of whoever stood here before.
            setLabelOf(guiInstructions, "ID", kWaiting);
            setLabelOf(guiThanks, "ID", kWaiting);
            guiLogin->disable();
            guiInstructions->enable();
        } else {
            if (!enough) {
                showError(guiLogin, "ERROR! PLEASE ENTER YOUR ID AGAIN");
                return;
            }
            loginId = entry;
            beginPendingLogin();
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
        // While a log-in is pending its kind stays as it was: the reply is
        // read by it. The radio and the label follow the press, and the next
        // START with a valid entry takes the kind they show.
        if (name == "NEW") {
            if (!loginRequested) isNewUser = true;
            if (label) label->setLabel("NAME");
        } else if (name == "EXISTING") {
            if (!loginRequested) isNewUser = false;
            if (label) label->setLabel("ID");
        }
    }
}

bool testApp::radioSaysNewUser() {
    auto* radio = guiLogin ? dynamic_cast<ofxUIRadio*>(guiLogin->getWidget("USER")) : nullptr;
    const ofxUIToggle* active = radio ? radio->getActive() : nullptr;
    return active ? active->getName() == "NEW" : isNewUser;
}

void testApp::beginPendingLogin() {
    loginRequested = true;
    loginStartedMs = static_cast<int>(ofGetElapsedTimeMillis());
    if (isClient) requestToSend = true;
}

void testApp::withdrawLogin() {
    if (!loginRequested) return;
    if (isClient) withdrawRequest();
    // On the server kiosk a new participant's registration stays in the
    // table and reaches the disk with the next write; nobody was told it.
    loginAwaitsDisk = false;
    loginRequested = false;
    // The kind follows the radio again, as on an idle log-in screen.
    isNewUser = radioSaysNewUser();
}

void testApp::backToLoginScreen(const std::string& message) {
    showError(guiLogin, message);
    // The entry that failed was taken from the field at START already; what
    // is there now was typed while the kiosk waited, perhaps by someone else.
    // The message asks for the entry again, so the field starts empty.
    emptyField(guiLogin);
    // A new participant has already left for the instructions screen, where
    // the message would stay unseen.
    if (guiInstructions && guiInstructions->isEnabled()) {
        guiInstructions->disable();
        guiLogin->enable();
        showLoginHelp = true;
        showDescription = true;
    }
    setLabelOf(guiInstructions, "ID", "");
    setLabelOf(guiThanks, "ID", "");
}

void testApp::processPendingLogin() {
    if (!loginRequested) return;
    if (static_cast<int>(ofGetElapsedTimeMillis()) - loginStartedMs > kLoginTimeLimitMs) {
        // A server that is away, or a disk that cannot take the user table,
        // would otherwise keep the participant waiting for ever, and the
        // log-in would open later for whoever stands here then.
        withdrawLogin();
        backToLoginScreen(kCannotLogIn);
        return;
    }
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
            // The run goes on under the user ID as the table holds it, which
            // names the participant's files, also when it was typed with a
            // letter in the other case.
            std::string storedId;
            numericId = findUserId(loginId, storedId);
            if (numericId != -1) loginId = storedId;
        }
    } else if (!exchangeWithServer(numericId)) {
        return;  // no reply yet: still pending, asked again next frame
    }
    completeLogin(numericId);
}

void testApp::completeLogin(int numericId) {
    if (numericId == -1) {
        // A refusal to a new participant (which only a misbehaving server
        // could send) brings the log-in screen back with the message.
        loginRequested = false;
        isNewUser = radioSaysNewUser();
        backToLoginScreen("ERROR! THE USER WITH THIS ID DOESN'T EXIST IN THE DATABASE");
        return;
    }
    tapping.userID = numericId;
    tapping.fileStem = loginId;
    if (!isClient) requestUsersSave();
    // Whichever screen follows, the log-in screen shows up again only for
    // the next person: without an earlier person's message or typing.
    if (guiLogin) {
        if (ofxUIWidget* errors = guiLogin->getWidget("ERRORS")) errors->setVisible(false);
    }
    emptyField(guiLogin);
    beginRun();
}
