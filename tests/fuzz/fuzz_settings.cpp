// data/settings.xml, prepared by hand and read once at start-up: any bytes
// give a full set of values, and never a value the kiosk cannot run with.
#include "fuzzSupport.h"
#include "testApp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::enterWorkFolder();
    // A fresh object each time: the reader assigns every member, and a stale
    // value from the input before must not hide a member it left out.
    testApp app;
    fuzz::writeInput("data/settings.xml", data, size);
    app.loadSettings("settings.xml");
    FUZZ_CHECK(!app.passToExit.empty());
    return 0;
}
