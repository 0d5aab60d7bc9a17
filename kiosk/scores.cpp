// The high-score table: one row per participant keyed by the numeric id,
// best score first, then most songs tapped; kept in data/scores.xml and
// rendered into the four column texts (NO., ID, SCORE, TAPPED).
// Main thread only.
#include <algorithm>
#include <cmath>

#include "dataFiles.h"
#include "testApp.h"

int testApp::scoreIndexById(int id) {
    for (size_t i = 0; i < scores.size(); ++i) {
        if (scores[i].id == id) return static_cast<int>(i);
    }
    return -1;
}

void testApp::setScore(int id, const std::string& name, float score, int noTapped) {
    const int index = scoreIndexById(id);
    if (index >= 0) {
        scoreEntry& row = scores[static_cast<size_t>(index)];
        row.id = id;
        row.name = name;
        row.score = score;
        row.noTapped = noTapped;
    } else {
        scores.push_back(scoreEntry{id, name, score, noTapped});
    }
}

bool testApp::compareScores(const scoreEntry& a, const scoreEntry& b) {
    if (a.score == b.score) return a.noTapped > b.noTapped;
    return a.score > b.score;
}

void testApp::sortScores() {
    if (!scores.empty()) std::sort(scores.begin(), scores.end(), compareScores);
}

void testApp::loadScores(const std::string& path) {
    ofxXmlSettings xml;
    if (!xml.loadFile(path) || !xml.tagExists("scores")) {
        // Kept for whoever can mend it; the next save would replace it.
        keepDamagedFile(path, "high-score table");
        return;
    }
    xml.pushTag("scores");
    const int count = xml.getNumTags("user");
    // Every row goes through setScore, so an id that the file holds twice
    // ends as one row with the later values.
    for (int i = 0; i < count; ++i) {
        xml.pushTag("user", i);
        setScore(xml.getValue("id", 0), xml.getValue("name", ""),
                 scoreAsStored(xml.getValue("score", 0.0)), xml.getValue("noTapped", 0));
        xml.popTag();
    }
    sortScores();
    xml.popTag();
}

void testApp::saveScores(const std::string& path) {
    ofxXmlSettings xml;
    xml.addTag("scores");
    xml.pushTag("scores");
    for (const scoreEntry& row : scores) {
        const int which = xml.addTag("user");
        xml.pushTag("user", which);
        xml.setValue("id", row.id);
        xml.setValue("name", row.name);
        xml.setValue("score", ofRealToString(static_cast<double>(row.score)));
        xml.setValue("noTapped", row.noTapped);
        xml.popTag();
    }
    xml.popTag();
    xml.saveFile(path);  // a failed save is retried by the next one
}

namespace {

// The table shows scores cut (not rounded) to two decimals. The cut is made
// in single precision on purpose: a stored 0.29 times 100 is exactly 29 as a
// float, where double arithmetic would give 28.99... and show 0.28.
float cutToTwoDecimals(float score) {
    const float hundredfold = score * 100.0f;
    // Above a hundredth of the largest float the product overflows; such a
    // score is a whole number already and has no decimals to cut.
    if (!std::isfinite(hundredfold)) return score;
    const float floored = std::floor(hundredfold);
    return floored / 100.0f;
}

}  // namespace

void testApp::buildHighscoreText() {
    std::vector<std::string> numbers{" <> <> HIGHSCORES <> <> NO."};
    std::vector<std::string> ids{" <> <> <> <> ID"};
    std::vector<std::string> values{" <> <> <> <> SCORE"};
    std::vector<std::string> tapped{" <> <> <> <> TAPPED"};
    const size_t rows = scores.size();
    numbers.reserve(rows + 1);
    ids.reserve(rows + 1);
    values.reserve(rows + 1);
    tapped.reserve(rows + 1);
    for (size_t i = 0; i < rows; ++i) {
        const scoreEntry& row = scores[i];
        numbers.push_back(std::to_string(i + 1));
        ids.push_back(row.name);
        values.push_back(ofRealToString(static_cast<double>(cutToTwoDecimals(row.score))));
        tapped.push_back(std::to_string(row.noTapped));
    }

    struct Column {
        ofxTextBlock& block;
        const std::vector<std::string>& items;
        int widthUnits;
    };
    const Column columns[] = {{highscoreNumbers, numbers, 6},
                              {highscoreIds, ids, 15},
                              {highscoreScores, values, 15},
                              {highscoreTapped, tapped, 6}};
    for (const Column& c : columns) {
        c.block.init("GUI/newmediafett.ttf", 12);
        c.block.setText(ofJoinString(c.items, " <> "));
        c.block.wrapTextX(static_cast<float>(c.widthUnits * itemDimGUI));
        c.block.setColor(240, 240, 240, 180);
    }
    layoutHighscoreTable();
}
