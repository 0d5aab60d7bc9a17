// How the server kiosk's log-in scales with the user table, and how long the
// high-score texts take to build for a long table.
//
//   build-*/bench/bench_login_scale [--benchmark_filter=...]
//
// LogIn/returning/N and LogIn/new/N: the log-in step on a headless server
// kiosk whose data/users.xml holds N users, as the frame loop runs it: the
// lookup or the registration, the save handed to the writer thread, and the
// beginning of the run. A new participant's log-in ends in a later frame,
// once the writer has the user on disk; both frames' steps are timed, the
// wait between them is not. SaveUsers/N (a whole save on the calling thread)
// and LoadUsers/N take the file apart from the rest. FindUserIdByName/N and
// NextNumberForPrefix/N: the lookup of a returning participant's user ID and
// the search for a new user ID's running number. HighscoreText/rows:
// buildHighscoreText with that many rows (fonts loaded, texts joined and
// wrapped, the table laid out).
#include <benchmark/benchmark.h>

#include <string>

#include "../tests/kiosk/kioskHarness.h"
#include "benchUsers.h"

namespace {

// A set-up server kiosk in its own temporary folder.
struct Kiosk {
    kt::TempWorkDir dir;
    testApp* app = nullptr;

    explicit Kiosk(int users) {
        ofSoundSystem::forceSilentSink(true);
        dir.write("data/settings.xml", kt::settingsXml(kt::defaultTestSettings()));
        kt::writeSongs(dir.path() + "/data/sounds", 2, 500);
        if (users > 0) dir.write("data/users.xml", benchUsersXml(users));
        ofHeadless::setup(640, 480);
        app = new testApp();
        ofHeadless::runApp(app);
    }
    ~Kiosk() {
        // The server saves its table at exit; that save is not what is being
        // measured, so it is given an empty table.
        app->userIDs.clear();
        app->userNames.clear();
        app->userFullNames.clear();
        app->userDates.clear();
        app->numUsers = 0;
        ofHeadless::shutdown();
    }

    // Back to the log-in screen with nobody current, as FINISH leaves it.
    void reset() {
        app->tapping.reset();
        app->guiInstructions->disable();
        app->guiTapping->disable();
        app->guiThanks->disable();
        app->guiLogin->enable();
    }
};

void LogIn(benchmark::State& state, bool newUser) {
    const int users = static_cast<int>(state.range(0));
    Kiosk k(users);
    if (k.app->numUsers != users) {
        state.SkipWithError("the user table did not load");
        return;
    }
    for (auto _ : state) {
        k.app->isNewUser = newUser;
        k.app->loginId = newUser ? "pa" : benchUserId(users - 1);
        k.app->loginFullName = "participant";
        k.app->loginDate = "2014-03-07-09-05-02-046";
        k.app->loginRequested = true;
        k.app->processPendingLogin();
        state.PauseTiming();
        if (k.app->loginRequested) {
            k.app->usersFile.waitWritten(k.app->loginGeneration, 60000);
            state.ResumeTiming();
            k.app->processPendingLogin();
            state.PauseTiming();
        }
        if (k.app->tapping.userID < 0) state.SkipWithError("the log-in failed");
        k.reset();
        state.ResumeTiming();
    }
    state.counters["users"] = users;
}

void SaveUsers(benchmark::State& state) {
    Kiosk k(static_cast<int>(state.range(0)));
    for (auto _ : state) k.app->saveUsers("data/users.xml");
}

void LoadUsers(benchmark::State& state) {
    Kiosk k(static_cast<int>(state.range(0)));
    for (auto _ : state) k.app->loadUsers("data/users.xml");
}

// The two lookups of a log-in on their own, for the last user of the table
// and for a prefix that the table holds many times.
void FindUserIdByName(benchmark::State& state) {
    const int users = static_cast<int>(state.range(0));
    Kiosk k(users);
    const std::string last = benchUserId(users - 1);
    for (auto _ : state) benchmark::DoNotOptimize(k.app->findUserIdByName(last));
}

void NextNumberForPrefix(benchmark::State& state) {
    Kiosk k(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(k.app->nextNumberForPrefix("aa"));
}

void HighscoreText(benchmark::State& state) {
    Kiosk k(0);
    const int rows = static_cast<int>(state.range(0));
    for (int i = 0; i < rows; ++i) {
        k.app->setScore(i, "ab" + std::to_string(i + 1), static_cast<float>(i % 1000) / 1000.0f,
                        i % 10);
    }
    k.app->sortScores();
    for (auto _ : state) k.app->buildHighscoreText();
    state.counters["rows"] = rows;
}

}  // namespace

BENCHMARK_CAPTURE(LogIn, returning, false)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LogIn, new, true)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(SaveUsers)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadUsers)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(FindUserIdByName)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(NextNumberForPrefix)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(HighscoreText)->Arg(10000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
