// The kiosk's running texts: their set-up (fonts, wrap widths, sources) and
// draw(), which clears the window each frame and lays the texts of the
// showing screen beside its widgets. The screens draw themselves after
// draw() returns, so the widgets lie over the texts.
//
// Each text is placed from a named widget's current rectangle, so the texts
// follow the widget layout; the widths are those of set-up's window.
#include "testApp.h"

namespace {

const char* const kTextFont = "GUI/newmediafett.ttf";
const int kTextSize = 12;

const char* const kIntroText =
    "If you are new user enter your name and click START. <> If you are a returning user please click "
    "EXISTING and enter your ID, then click START.";

const char* const kCreditsText =
    "TALVORA, a tapping kiosk: listen to the songs, tap along and see your score. <> The kiosks of this "
    "installation keep your name, your user ID and your taps. <> Made with freeglut, GLEW, FreeType, "
    "fontconfig, FreeImage, TinyXML, Poco, RtMidi, libsndfile and PortAudio, each under its own free "
    "licence (MIT, BSD, zlib, Boost, LGPL, the FreeType and the FreeImage licences); the DejaVu fonts "
    "are under the Bitstream Vera licence. <> The licence texts are in /usr/share/doc on this computer.";

void prepareBlock(ofxTextBlock& block, const std::string& text, float width) {
    block.init(kTextFont, kTextSize);
    block.setText(text);
    block.wrapTextX(width);
    block.setColor(240, 240, 240, 180);
}

// Draws the block under the widget, at its left edge, one padding below it.
void drawUnder(ofxTextBlock& block, ofxUIWidget* widget) {
    ofxUIRectangle* r = widget->getRect();
    block.drawLeft(r->getX(), r->getY() + r->getHeight() + widget->getPadding());
}

}  // namespace

void testApp::setupTexts() {
    const float textWidth = static_cast<float>(ofGetHeight() - 8);

    showLoginHelp = true;
    showDescription = true;
    showInstructions = false;
    showTapInstructions = false;
    showResults = false;
    showHighScores = false;

    instructionsText = ofBufferFromFile("instructions.txt").getText();
    descriptionText = ofBufferFromFile("description.txt").getText();
    introText = kIntroText;

    prepareBlock(introBlock, introText, textWidth);
    prepareBlock(descriptionBlock, descriptionText, textWidth);
    prepareBlock(instructionsBlock, instructionsText, textWidth);

    // The placeholder is never shown: its wrapped height sizes the room that
    // the thank-you screen keeps for the real result sentence.
    scratch() << "Your tapping score is 0. <> You have tapped 0 songs. <> You can improve your score by "
                 "resuming tapping at a later time. <>";
    if (launchScript) prepareBlock(resultsText, scratchStream.str(), static_cast<float>(ofGetHeight() - 8));

    buildHighscoreText();

    prepareBlock(creditsBlock, kCreditsText, static_cast<float>(1.6 * static_cast<double>(textWidth)));
}

void testApp::draw() {
    ofSetColor(0);
    ofBackground(150, 150, 150, 190);
    ofSoundUpdate();

    const float dim = static_cast<float>(itemDimGUI);
    if (showLoginHelp) drawUnder(introBlock, guiLogin->getWidget("START"));
    if (showDescription) {
        ofxUIRectangle* r = guiLogin->getWidget("SPACER")->getRect();
        const float x = r->getX() + r->getWidth() + 2 * dim;
        descriptionBlock.drawLeft(x, r->getY());
        creditsBlock.drawLeft(x, r->getY() + descriptionBlock.getHeight() + dim);
    }
    if (showInstructions) drawUnder(instructionsBlock, guiInstructions->getWidget("ID"));
    if (showTapInstructions) drawUnder(instructionsBlock, guiTapping->getWidget("ID"));
    if (launchScript && showResults) drawUnder(resultsText, guiThanks->getWidget("ID"));

    if (showHighScores) {
        // Below everything else on the log-in screen (the hint under START
        // and, when shown, the description with the credits), starting at
        // START's left edge, one column after the other.
        ofxUIWidget* start = guiLogin->getWidget("START");
        ofxUIRectangle* s = start->getRect();
        float top = s->getY() + s->getHeight() + start->getPadding() + introBlock.getHeight();
        if (showDescription) {
            const float textsBottom = guiLogin->getWidget("SPACER")->getRect()->getY() +
                                      descriptionBlock.getHeight() + dim + creditsBlock.getHeight();
            if (textsBottom > top) top = textsBottom;
        }
        top += dim;
        float x = s->getX();
        highscoreNumbers.drawLeft(x, top);
        x += 6 * dim + dim;
        highscoreIds.drawLeft(x, top);
        x += 15 * dim + dim;
        highscoreScores.drawLeft(x, top);
        x += 15 * dim + dim;
        highscoreTapped.drawLeft(x, top);
    }
}
