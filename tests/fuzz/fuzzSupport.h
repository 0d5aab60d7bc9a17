// Shared by the fuzz targets: each input is written where the kiosk keeps the
// file, in a private working folder, and read back through the kiosk's own
// reader, exactly as a damaged or hostile file on disk would be.
#pragma once
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "ofLog.h"

namespace fuzz {

// Once per process: a fresh working folder with a data folder, and no log
// lines (a reader that warns on every damaged input would only slow the run).
inline void enterWorkFolder() {
    static char dir[] = "/tmp/kiosk-fuzz-XXXXXX";
    static const bool entered = [] {
        if (!::mkdtemp(dir) || ::chdir(dir) != 0 || ::mkdir("data", 0700) != 0) std::abort();
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
        });
        ofSetLogLevel(OF_LOG_SILENT);
        return true;
    }();
    (void)entered;
}

inline void writeInput(const char* path, const uint8_t* data, size_t size) {
    FILE* f = std::fopen(path, "wb");
    if (!f) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
    if (std::fclose(f) != 0) std::abort();
}

// A check of the fuzz target itself: a broken property is a finding.
#define FUZZ_CHECK(cond)                                                                  \
    do {                                                                                  \
        if (!(cond)) {                                                                    \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
            std::abort();                                                                 \
        }                                                                                 \
    } while (0)

}  // namespace fuzz
