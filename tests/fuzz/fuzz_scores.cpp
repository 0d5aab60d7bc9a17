// data/scores.xml as set-up reads it, then what the kiosk does with the
// table: sort it into the high-score order, enter a score, find it again.
#include <algorithm>

#include "fuzzSupport.h"
#include "testApp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::enterWorkFolder();
    static testApp* app = new testApp;
    app->scores.clear();
    fuzz::writeInput("data/scores.xml", data, size);
    app->loadScores("data/scores.xml");

    // One row per id: the file may hold an id twice.
    for (size_t i = 0; i < app->scores.size(); ++i) {
        FUZZ_CHECK(app->scoreIndexById(app->scores[i].id) == static_cast<int>(i));
    }
    app->sortScores();
    app->setScore(-7, "zq1", 0.5f, 3);
    app->sortScores();
    const int at = app->scoreIndexById(-7);
    FUZZ_CHECK(at >= 0 && at < static_cast<int>(app->scores.size()));
    FUZZ_CHECK(app->scores[at].name == "zq1");
    return 0;
}
