// The kiosk's running texts: their set-up (fonts, wrap widths, sources) and
// draw(), which clears the window each frame and lays the texts of the
// showing screen beside its widgets. The screens draw themselves after
// draw() returns, so the widgets lie over the texts.
//
// Each text is placed from a named widget's current rectangle, so the texts
// follow the widget layout; the widths are those of set-up's window.
#include <algorithm>
#include <cctype>

#include "testApp.h"

namespace {

const char* const kTextFont = "GUI/newmediafett.ttf";
const int kTextSize = 12;

const char* const kIntroText =
    "If you are new user enter your name and click START. <> If you are a returning user please click "
    "EXISTING and enter your ID, then click START.";

// One line: the credits stand right of the description, at x 743 on any
// screen (the layout is made for 640 x 480), so a wrapped line 755 wide would
// run past the right edge of a 1280-wide full screen.
const char* const kCreditsText = "TALVORA uses free software: licences in /usr/share/doc.";

void prepareBlock(ofxTextBlock& block, const std::string& text, float width) {
    block.init(kTextFont, kTextSize);
    block.setText(text);
    block.wrapTextX(width);
    block.setColor(240, 240, 240, 180);
}

// The high-score texts hold one item (a title, a column header, a cell)
// between each " <> " and the next; the text block shows "<>" as a word,
// the table ends a line there. Blanks inside an item shrink to one.
std::vector<std::string> itemsAsLines(const std::string& text) {
    std::vector<std::string> lines(1);
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
        const size_t start = i;
        while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) ++i;
        if (i == start) break;
        const std::string word = text.substr(start, i - start);
        if (word == "<>") {
            lines.emplace_back();
        } else {
            if (!lines.back().empty()) lines.back() += ' ';
            lines.back() += word;
        }
    }
    return lines;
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
        // Only the lines that fit above the window's bottom: a long table
        // costs a frame no more than a short one.
        const highscoreLayout& t = highscoreTable;
        const float x = guiLogin->getWidget("START")->getRect()->getX();
        const float top = highscoreTableTop();
        const float lineHeight = t.font.getLineHeight();
        const float room = static_cast<float>(ofGetHeight()) - top;
        const size_t fit = lineHeight > 0 && room > 0 ? static_cast<size_t>(room / lineHeight) : 0;
        ofSetColor(t.color);
        for (int c = 0; c < 4; ++c) {
            const size_t n = std::min(fit, t.lines[c].size());
            float baseline = top + t.font.getAscenderHeight();
            for (size_t i = 0; i < n; ++i, baseline += lineHeight)
                t.font.drawString(t.lines[c][i], x + t.columnX[c], baseline);
        }
    }
}

float testApp::highscoreTableTop() {
    // Below everything else on the log-in screen: the hint under START and,
    // when shown, the description with the credits.
    const float dim = static_cast<float>(itemDimGUI);
    ofxUIWidget* start = guiLogin->getWidget("START");
    ofxUIRectangle* s = start->getRect();
    float top = s->getY() + s->getHeight() + start->getPadding() + introBlock.getHeight();
    if (showDescription) {
        const float textsBottom = guiLogin->getWidget("SPACER")->getRect()->getY() +
                                  descriptionBlock.getHeight() + dim + creditsBlock.getHeight();
        if (textsBottom > top) top = textsBottom;
    }
    return top + dim;
}

void testApp::layoutHighscoreTable() {
    highscoreLayout& t = highscoreTable;
    t.font.loadFont(kTextFont, kTextSize);
    t.color = highscoreNumbers.getColor();
    const ofxTextBlock* blocks[4] = {&highscoreNumbers, &highscoreIds, &highscoreScores,
                                     &highscoreTapped};
    // A column is as wide as its widest line, but never wider than its
    // block's wrap width, so that an odd long name cannot push the columns
    // after it off the screen.
    const int widthUnits[4] = {6, 15, 15, 6};
    const float dim = static_cast<float>(itemDimGUI);
    float x = 0;
    for (int c = 0; c < 4; ++c) {
        t.lines[c] = itemsAsLines(blocks[c]->getText());
        t.columnX[c] = x;
        float widest = 0;
        for (const std::string& line : t.lines[c])
            widest = std::max(widest, t.font.stringWidth(line));
        x += std::min(widest, widthUnits[c] * dim) + 2 * dim;
    }
}
