// The four screens (log-in, instructions, tapping, thank-you) and their
// widgets, built once in set-up, plus the two label texts that several
// screens share, and the check that tells the log what of them a text file
// or a setting puts beyond the window's edges.
//
// Every size and position is computed here once, for the window that exists
// while set-up runs (640 x 480: a switch to full screen happens only after
// set-up), and never again, so a kiosk lays its screens out the same way on
// every display. The widths come from the window's height, not its width.
// The text blocks must be wrapped before this runs: two hidden spacers take
// their heights from them to keep room for the texts that draw() puts there.
#include <algorithm>
#include <cmath>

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

// ---- layout check ---------------------------------------------------------
//
// The layout is fixed (see above), so a long text file or a large GUI unit
// can push a button below the window's bottom edge, where nobody can press
// it. Set-up tells the experimenter so on the log, naming the file or the
// setting to change. It runs once for the window the participant will see
// and again only when a kiosk in a window is resized: never per frame.

namespace {

// The display the layout is made for: with the default itemDimGUI and
// texts of the demo's length every screen fits a full screen this large.
constexpr int kLaidOutForWidth = 1280;
constexpr int kLaidOutForHeight = 1024;
constexpr int kDefaultItemDim = 24;

// Half a pixel: a part that ends on the edge is inside.
constexpr float kTolerance = 0.5f;

// Something a participant sees on a screen, where it is drawn, and the text
// file that is this part or keeps room above it.
struct ScreenPart {
    const char* screen;
    std::string what;
    ofRectangle bounds;
    const char* file = nullptr;
    float fileShare = 0;   // how far down that file's text pushes the part
    float lineHeight = 0;  // of that text
    int fileLines = 0;
    float fileWidth = 0;  // of that text's widest line, when the part is the text
    float wrapWidth = 0;
    bool fileIsPart = false;  // the part is that file's text itself
    bool picture = false;
};

std::string widgetWords(ofxUIWidget* w) {
    const std::string& name = w->getName();
    switch (w->getKind()) {
        case OFX_UI_WIDGET_BUTTON:
            if (name == "PLAYF") return "the PLAY button";
            if (name == "NEXTF") return "the NEXT SONG button";
            return "the " + name + " button";
        case OFX_UI_WIDGET_RADIO:
            return "the NEW / EXISTING choice";
        case OFX_UI_WIDGET_TEXTINPUT:
            return "the name field";
        case OFX_UI_WIDGET_ROTARYSLIDER:
            return "the progress dial";
        case OFX_UI_WIDGET_IMAGE:
            return "the picture screen.png";
        case OFX_UI_WIDGET_LABEL:
            if (name == "ID") return "the user ID line";
            return "the label " + static_cast<ofxUILabel*>(w)->getLabel();
        default:
            return "the " + name + " slider";
    }
}

// The part is moved down by `share` pixels of the file's text.
void pushedBy(ScreenPart& p, const char* file, const ofxTextBlock& block, float share) {
    const size_t lines = block.getLines().size();
    if (lines == 0) return;
    p.file = file;
    p.fileShare = share;
    p.lineHeight = block.getHeight() / static_cast<float>(lines);
    p.fileLines = static_cast<int>(lines);
}

std::string pixels(float v) { return std::to_string(static_cast<long>(std::lround(v))); }

std::string sizeText(int w, int h) { return std::to_string(w) + "x" + std::to_string(h); }

}  // namespace

std::vector<std::string> testApp::layoutProblems(int w, int h, std::string* signature) {
    std::vector<ScreenPart> parts;
    const float dim = static_cast<float>(itemDimGUI);

    const struct {
        const char* screen;
        ofxUICanvas* canvas;
    } screens[] = {{"log-in", guiLogin},
                   {"instructions", guiInstructions},
                   {"tapping", guiTapping},
                   {"thank-you", guiThanks}};
    for (const auto& s : screens) {
        if (!s.canvas) continue;
        // The instructions text keeps its room above what follows it.
        float roomBottom = -1, roomHeight = 0;
        if (s.canvas == guiInstructions) {
            if (ofxUIWidget* room = s.canvas->getWidget("SPACER")) {
                const ofxUIRectangle r = room->getPaddingRect();
                roomBottom = r.y + r.height;
                roomHeight = room->getRect()->getHeight();
            }
        }
        for (ofxUIWidget* widget : s.canvas->getWidgets()) {
            const std::string& name = widget->getName();
            if (widget->getKind() == OFX_UI_WIDGET_SPACER) continue;
            // Hidden for good with these settings.
            if ((name == "QUIT" && !canQuit) || (name == "SCORES" && !launchScript) ||
                (name == "PLEASE WAIT..." && !launchScript))
                continue;
            ScreenPart p{s.screen, widgetWords(widget), widget->getDrawnBounds()};
            p.picture = widget->getKind() == OFX_UI_WIDGET_IMAGE;
            if (roomBottom >= 0 && widget->getRect()->y >= roomBottom)
                pushedBy(p, "instructions.txt", instructionsBlock, roomHeight);
            parts.push_back(p);
        }
    }

    // The texts, where draw() puts them.
    auto textPart = [&parts](const char* screen, const char* what, ofxTextBlock& block, float x,
                             float y, const char* file, float wrap) {
        if (block.getHeight() <= 0) return;
        ScreenPart p{screen, what, ofRectangle(x, y, block.getWidth(), block.getHeight())};
        if (file) {
            pushedBy(p, file, block, block.getHeight());
            p.fileWidth = block.getWidth();
            p.wrapWidth = wrap;
            p.fileIsPart = true;
        }
        parts.push_back(p);
    };
    auto under = [](ofxUICanvas* canvas, const char* name, float& x, float& y) {
        ofxUIWidget* widget = canvas ? canvas->getWidget(name) : nullptr;
        if (!widget) return false;
        const ofxUIRectangle* r = widget->getRect();
        x = r->getX();
        y = r->getY() + r->getHeight() + widget->getPadding();
        return true;
    };
    // The texts were wrapped to set-up's textWidth, which placed the canvas
    // that far from the right edge of set-up's window.
    const ofxUIRectangle* canvas = guiLogin ? guiLogin->getRect() : nullptr;
    const float textWidth = canvas ? canvas->getWidth() - canvas->getX() : 0;
    float x = 0, y = 0;
    if (under(guiLogin, "START", x, y))
        textPart("log-in", "the hint", introBlock, x, y, nullptr, 0);
    if (ofxUIWidget* rule = guiLogin ? guiLogin->getWidget("SPACER") : nullptr) {
        const ofxUIRectangle* r = rule->getRect();
        x = r->getX() + r->getWidth() + 2 * dim;
        textPart("log-in", "the description", descriptionBlock, x, r->getY(), "description.txt",
                 textWidth);
        if (creditsBlock.getHeight() > 0) {
            ScreenPart p{"log-in", "the credits notice",
                         ofRectangle(x, r->getY() + descriptionBlock.getHeight() + dim,
                                     creditsBlock.getWidth(), creditsBlock.getHeight())};
            pushedBy(p, "description.txt", descriptionBlock, descriptionBlock.getHeight());
            parts.push_back(p);
        }
    }
    if (under(guiInstructions, "ID", x, y))
        textPart("instructions", "the instructions text", instructionsBlock, x, y,
                 "instructions.txt", textWidth);
    if (under(guiTapping, "ID", x, y))
        textPart("tapping", "the instructions text", instructionsBlock, x, y, "instructions.txt",
                 textWidth);
    if (launchScript && under(guiThanks, "ID", x, y))
        textPart("thank-you", "the result sentence", resultsText, x, y, nullptr, 0);

    // Each part off the screen, under the causes that put it there.
    const std::string windowName = fullscreen ? "the " + sizeText(w, h) + " display"
                                              : "the " + sizeText(w, h) + " window (fullscreen 0)";
    struct Finding {
        std::vector<std::string> causes;
        std::vector<std::string> where;
        int linesFit = -1;
        const char* file = nullptr;
        int fileLines = 0;
    };
    std::vector<Finding> findings;
    std::string offScreen;
    for (const ScreenPart& p : parts) {
        // A part wholly beyond one edge is off the screen for that reason
        // alone; where it lies along the other edge does not matter.
        const bool rightOff = p.bounds.x >= static_cast<float>(w);
        const bool belowOff = p.bounds.y >= static_cast<float>(h);
        for (int vertical = 1; vertical >= 0; --vertical) {
            if ((vertical && rightOff && !belowOff) || (!vertical && belowOff && !rightOff))
                continue;
            const float end = vertical ? p.bounds.y + p.bounds.height : p.bounds.x + p.bounds.width;
            const float start = vertical ? p.bounds.y : p.bounds.x;
            const int edge = vertical ? h : w;
            const float over = end - static_cast<float>(edge);
            if (over <= kTolerance) continue;

            std::vector<std::string> causes;
            bool fileAlone = false;
            // A text that starts beyond the edge is not put there by its length.
            const bool startsOff = start >= static_cast<float>(edge);
            if (p.file && vertical && p.fileShare > 0 && !(p.fileIsPart && startsOff)) {
                causes.push_back(p.file);
                fileAlone = p.fileShare >= over;
            }
            if (p.file && !vertical && !startsOff && p.fileWidth > p.wrapWidth + kTolerance) {
                // A word wider than a line stands alone and runs past it.
                causes.push_back(p.file);
                fileAlone = p.fileWidth - p.wrapWidth >= over;
            }
            // A larger GUI unit moves nearly everything down and right, so it
            // shares the blame even where a shorter text alone would do.
            if (itemDimGUI > kDefaultItemDim && !p.picture)
                causes.push_back("itemDimGUI " + std::to_string(itemDimGUI));
            if (!fileAlone) {
                const bool windowSmall = vertical ? h < kLaidOutForHeight : w < kLaidOutForWidth;
                if (p.picture && !windowSmall) causes.push_back("screen.png");
                if (windowSmall || causes.empty()) causes.push_back(windowName);
            }

            std::string where = "on the " + std::string(p.screen) + " screen " + p.what;
            if (startsOff)
                where += std::string(vertical ? " starts at y " : " starts at x ") + pixels(start) +
                         (vertical ? ", wholly below the bottom edge ("
                                   : ", wholly right of the right edge (") +
                         std::to_string(edge) + ")";
            else
                where += std::string(vertical ? " ends at y " : " ends at x ") + pixels(end) +
                         (vertical ? ", below the bottom edge (" : ", right of the right edge (") +
                         std::to_string(edge) + ")";
            offScreen += std::string(p.screen) + "|" + p.what + "|" + (vertical ? "v" : "h") + "\n";

            auto f = std::find_if(findings.begin(), findings.end(),
                                  [&causes](const Finding& x) { return x.causes == causes; });
            if (f == findings.end()) {
                findings.push_back(Finding{causes, {}, -1, nullptr, 0});
                f = findings.end() - 1;
            }
            f->where.push_back(where);
            if (vertical && p.file && p.lineHeight > 0 && causes.front() == p.file) {
                const int fit = std::max(0, static_cast<int>((p.fileShare - over) / p.lineHeight));
                f->linesFit = f->linesFit < 0 ? fit : std::min(f->linesFit, fit);
                f->file = p.file;
                f->fileLines = p.fileLines;
            }
        }
    }

    std::vector<std::string> lines;
    for (const Finding& f : findings) {
        std::string head;
        for (size_t i = 0; i < f.causes.size(); ++i) {
            if (i > 0) head += i + 1 == f.causes.size() ? " and " : ", ";
            head += f.causes[i];
        }
        const std::string& only = f.causes.front();
        if (f.causes.size() > 1)
            head += f.causes.back() == windowName
                        ? " together are too much for the layout"
                        : " together are too much for the " + sizeText(w, h) +
                              (fullscreen ? " display" : " window");
        else if (only.compare(0, 4, "the ") == 0)
            head += " is too small for the layout, which is made for a full screen of at least " +
                    sizeText(kLaidOutForWidth, kLaidOutForHeight);
        else if (only.compare(0, 10, "itemDimGUI") == 0)
            head += " (settings.xml) is too large for the " + sizeText(w, h) +
                    (fullscreen ? " display" : " window");
        else if (only == "screen.png")
            head += " (" + pixels(snapshotImage ? snapshotImage->getWidth() : 0) + "x" +
                    pixels(snapshotImage ? snapshotImage->getHeight() : 0) +
                    ") is too large for the " + sizeText(w, h) +
                    (fullscreen ? " display" : " window");
        else
            head +=
                " is too long for the " + sizeText(w, h) + (fullscreen ? " display" : " window");
        std::string line = head + ": ";
        for (size_t i = 0; i < f.where.size(); ++i) line += (i > 0 ? "; " : "") + f.where[i];
        if (f.file && f.linesFit >= 0)
            line += "; " + std::to_string(f.linesFit) + " of the " + std::to_string(f.fileLines) +
                    " lines of " + f.file + " fit";
        lines.push_back(line);
    }
    if (signature) *signature = offScreen;
    return lines;
}

void testApp::checkLayout(int w, int h) {
    std::string offScreen;
    const std::vector<std::string> lines = layoutProblems(w, h, &offScreen);
    if (layoutChecked && offScreen == layoutOffScreen) return;
    if (layoutChecked && lines.empty())
        ofLogNotice() << "every screen fits the " << sizeText(w, h) << " window now";
    for (const std::string& line : lines) ofLogWarning() << line;
    layoutOffScreen = offScreen;
    layoutChecked = true;
}

void testApp::windowResized(int w, int h) {
    // A full-screen kiosk was checked against the display at set-up; the
    // sizes its window passes through on the way there say nothing.
    if (!fullscreen && layoutChecked) checkLayout(w, h);
}
