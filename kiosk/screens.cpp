// The four screens (log-in, instructions, tapping, thank-you) and their
// widgets, built once in set-up, plus the two label texts that several
// screens share.
//
// Every size and position is computed here once, for the window that exists
// while set-up runs (640 x 480: a switch to full screen happens only after
// set-up), and never again, so a kiosk lays its screens out the same way on
// every display. The widths come from the window's height, not its width.
// The text blocks must be wrapped before this runs: two hidden spacers take
// their heights from them to keep room for the texts that draw() puts there.
#include "testApp.h"

namespace {

// Every screen shares one rectangle; each canvas reads the window afresh.
ofxUICanvas* newScreen(float textWidth) {
    const int w = ofGetWidth();
    const int h = ofGetHeight();
    return new ofxUICanvas(w - textWidth, static_cast<float>(h / 2), static_cast<float>(w),
                           static_cast<float>(h));
}

ofxUILabel* blackLabel(const std::string& name, int size) {
    auto* label = new ofxUILabel(name, size);
    label->setColorFill(ofColor(0, 0, 0, 255));
    return label;
}

}  // namespace

void testApp::buildScreens() {
    const float textWidth = static_cast<float>(ofGetHeight() - 8);
    const float dim = static_cast<float>(itemDimGUI);
    // Worked out in double precision, then stored: 519.2 for the 480-high window.
    const float lineWidth = static_cast<float>(1.1 * static_cast<double>(textWidth));

    // ---- log-in ---------------------------------------------------------
    guiLogin = newScreen(textWidth);
    guiLogin->addWidgetDown(new ofxUILabel("TALVORA", OFX_UI_FONT_LARGE));
    guiLogin->addWidgetDown(new ofxUISpacer(lineWidth, 2, "SPACER"));
    auto* user = new ofxUIRadio("USER", {"NEW", "EXISTING"}, OFX_UI_ORIENTATION_VERTICAL, dim, dim);
    guiLogin->addWidgetDown(user);
    user->activateToggle("NEW");
    isNewUser = true;
    guiLogin->addSpacer(lineWidth, 2);
    guiLogin->addWidgetDown(new ofxUIButton("START", false, 2 * dim, 2 * dim));
    ofxUIWidget* scoresButton = guiLogin->addWidgetRight(new ofxUIButton("SCORES", false, 2 * dim, 2 * dim));
    scoresButton->setVisible(launchScript);
    guiLogin->addWidgetEastOf(new ofxUILabel("NAME", OFX_UI_FONT_MEDIUM), "USER");
    guiLogin->addWidgetSouthOf(new ofxUITextInput("ID", "", (textWidth - 8) / 2, 0, OFX_UI_FONT_MEDIUM), "NAME");
    auto* errors = new ofxUILabel("ERRORS", OFX_UI_FONT_SMALL);
    guiLogin->addWidgetSouthOf(errors, "ID");
    // Its longer messages would run past the rules into the description
    // drawn beside them, the more so with a wider fallback font: they wrap
    // where the rules end.
    const ofxUIRectangle* rule = guiLogin->getWidget("SPACER")->getRect();
    errors->setWrapWidth(rule->getX() + rule->getWidth() - errors->getRect()->getX());
    errors->setVisible(false);
    ofAddListener(guiLogin->newGUIEvent, this, &testApp::guiEventLogin);
    guiLogin->setDrawBack(false);

    // ---- instructions ---------------------------------------------------
    guiInstructions = newScreen(textWidth);
    guiInstructions->disable();
    guiInstructions->addWidgetDown(new ofxUILabel("INSTRUCTIONS", OFX_UI_FONT_LARGE));
    guiInstructions->addSpacer(lineWidth, 2);
    guiInstructions->addWidgetDown(blackLabel("ID", OFX_UI_FONT_MEDIUM));
    // Keeps the room under "ID" where draw() puts the instructions text.
    ofxUIWidget* room = guiInstructions->addWidgetDown(
        new ofxUISpacer(lineWidth, instructionsBlock.getHeight(), "SPACER"));
    room->setVisible(false);
    guiInstructions->addWidgetDown(new ofxUIButton("START", false, 2 * dim, 2 * dim));
    snapshotImage = new ofImage();
    snapshotImage->loadImage("screen.png");
    guiInstructions->addWidgetEastOf(new ofxUIImage(snapshotImage->getWidth(), snapshotImage->getHeight(),
                                                    snapshotImage, "SNAPSHOT OF THE TAPPING INTERFACE"),
                                     "SPACER");
    ofAddListener(guiInstructions->newGUIEvent, this, &testApp::guiEventInstructions);
    guiInstructions->setDrawBack(false);

    // ---- tapping --------------------------------------------------------
    guiTapping = newScreen(textWidth);
    guiTapping->disable();
    guiTapping->addWidgetDown(new ofxUILabel("TALVORA", OFX_UI_FONT_LARGE));
    guiTapping->addSpacer(lineWidth, 2);
    // The labels beside these two boxes are their captions.
    auto* play = new ofxUIButton("PLAYF", false, 2 * dim, 2 * dim);
    play->setLabelVisible(false);
    guiTapping->addWidgetDown(play);
    auto* next = new ofxUIButton("NEXTF", false, 2 * dim, 2 * dim);
    next->setLabelVisible(false);
    guiTapping->addWidgetDown(next);
    guiTapping->addSpacer(lineWidth, 2);
    guiTapping->addWidgetDown(new ofxUIButton("INSTRUCTIONS", false, 2 * dim, 2 * dim));
    guiTapping->addWidgetDown(blackLabel("ID", OFX_UI_FONT_MEDIUM));
    ofxUIWidget* quit = guiTapping->addWidgetEastOf(new ofxUIButton("QUIT", false, 2 * dim, 2 * dim), "INSTRUCTIONS");
    quit->setVisible(canQuit);
    // Placed with its longer text so that "SONG ID" east of it leaves room
    // for "PLAY AGAIN"; it reads "PLAY" until a song has been heard.
    auto* playAgain = new ofxUILabel("PLAY AGAIN", OFX_UI_FONT_SMALL);
    guiTapping->addWidgetEastOf(playAgain, "PLAYF");
    guiTapping->addWidgetEastOf(new ofxUILabel("NEXT SONG", OFX_UI_FONT_SMALL), "NEXTF");
    guiTapping->addWidgetEastOf(new ofxUILabel("SONG ID", OFX_UI_FONT_MEDIUM), "PLAY AGAIN");
    guiTapping->addWidgetSouthOf(new ofxUIRotarySlider(3 * dim, 0, 100, 0, "%"), "SONG ID");
    guiTapping->addWidgetEastOf(new ofxUISlider("VOL", 0, 99, 75, dim, 3 * dim), "%");
    ofxUIWidget* tapWait = guiTapping->addWidgetEastOf(new ofxUILabel("PLEASE WAIT...", OFX_UI_FONT_MEDIUM), "QUIT");
    tapWait->setVisible(false);
    playAgain->setLabel("PLAY");
    ofAddListener(guiTapping->newGUIEvent, this, &testApp::guiEventTapping);
    guiTapping->setDrawBack(false);

    // ---- thank-you ------------------------------------------------------
    guiThanks = newScreen(textWidth);
    guiThanks->disable();
    guiThanks->addWidgetDown(new ofxUILabel("THANK YOU!", OFX_UI_FONT_LARGE));
    guiThanks->addSpacer(lineWidth, 2);
    guiThanks->addWidgetDown(blackLabel("ID", OFX_UI_FONT_MEDIUM));
    // Keeps the room under "ID" for the result sentence; without the analysis
    // there is no sentence and "FINISH" sits right under "ID".
    ofxUIWidget* resultRoom =
        guiThanks->addWidgetDown(new ofxUISpacer(textWidth, resultsText.getHeight(), "SPACER2"));
    resultRoom->setVisible(false);
    guiThanks->addWidgetDown(new ofxUIButton("FINISH", false, 2 * dim, 2 * dim));
    ofxUIWidget* thanksWait = guiThanks->addWidgetEastOf(new ofxUILabel("PLEASE WAIT...", OFX_UI_FONT_MEDIUM), "FINISH");
    thanksWait->setVisible(false);
    ofAddListener(guiThanks->newGUIEvent, this, &testApp::guiEventThanks);
    guiThanks->setDrawBack(false);
}

std::string testApp::userIdText() { return "PLEASE REMEMBER YOUR USER ID: " + tapping.fileStem + " "; }

std::string testApp::songText() { return "SONG ID: " + std::to_string(tapping.currentSong + 1); }
