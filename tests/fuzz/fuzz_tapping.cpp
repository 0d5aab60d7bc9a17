// A participant's tapping file, read when a returning participant logs in
// (user 13, a run of five songs): whatever the file holds, the run's
// position stays within its songs.
#include "fuzzSupport.h"
#include "testApp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::enterWorkFolder();
    static testApp* app = new testApp;
    app->numSounds = 5;
    app->tapping.reset();
    app->tapping.fileStem = "ab13";
    app->tapping.userID = 13;
    app->tapping.currentSong = 0;
    app->tapping.songs.resize(5);
    fuzz::writeInput("data/ab13.xml", data, size);
    app->loadTapping("data/ab13.xml");
    FUZZ_CHECK(app->tapping.currentSong >= 0 && app->tapping.currentSong <= 5);
    FUZZ_CHECK(app->tapping.songs.size() == 5u);
    return 0;
}
