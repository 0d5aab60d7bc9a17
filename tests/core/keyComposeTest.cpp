// The compose state of the window backend on its own: sequences of keysyms
// as a keyboard sends them, through the real compose tables of the
// system's X locale data, and the choice of table for the locales a lab or
// a CI machine runs in.
#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ofKeyCompose.h"

namespace {

using Outcome = ofKeyCompose::Outcome;

// What the application gets for a row of key presses: the character of a
// passing key (a Latin-1 keysym is its own code; Tab is 9; Shift gives
// none), the composed code, or nothing.
std::vector<int> keysFor(ofKeyCompose& compose, const std::vector<uint32_t>& keysyms) {
    std::vector<int> keys;
    for (uint32_t keysym : keysyms) {
        const ofKeyCompose::Result r = compose.feed(keysym);
        if (r.outcome == Outcome::Pass && keysym <= 0xFF) keys.push_back(static_cast<int>(keysym));
        if (r.outcome == Outcome::Pass && keysym == XKB_KEY_Tab) keys.push_back(9);
        if (r.outcome == Outcome::Replace) keys.push_back(r.key);
    }
    return keys;
}

TEST(KeyCompose, SequencesGiveLatin1CodesAndNeverHoldATap) {
    ofKeyCompose compose;
    ASSERT_TRUE(compose.load("C")) << "no compose table for the C locale";
    const struct {
        const char* what;
        std::vector<uint32_t> keysyms;
        std::vector<int> keys;
    } cases[] = {
        {"dead acute, e", {XKB_KEY_dead_acute, XKB_KEY_e}, {233}},
        {"dead acute, Shift, E", {XKB_KEY_dead_acute, XKB_KEY_Shift_L, XKB_KEY_E}, {201}},
        {"dead diaeresis, u", {XKB_KEY_dead_diaeresis, XKB_KEY_u}, {252}},
        {"dead tilde, n", {XKB_KEY_dead_tilde, XKB_KEY_n}, {241}},
        {"Compose key, a, e", {XKB_KEY_Multi_key, XKB_KEY_a, XKB_KEY_e}, {230}},
        {"dead acute, space", {XKB_KEY_dead_acute, XKB_KEY_space, XKB_KEY_e}, {32, 'e'}},
        {"dead grave, Tab", {XKB_KEY_dead_grave, XKB_KEY_Tab, XKB_KEY_a}, {9, 'a'}},
        {"Compose key, space", {XKB_KEY_Multi_key, XKB_KEY_space}, {32}},
        {"dead acute, c: beyond Latin-1", {XKB_KEY_dead_acute, XKB_KEY_c, XKB_KEY_a}, {'a'}},
        {"dead acute, q: no such sequence", {XKB_KEY_dead_acute, XKB_KEY_q}, {'q'}},
        {"plain letters", {XKB_KEY_j, XKB_KEY_o, XKB_KEY_s}, {'j', 'o', 's'}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(keysFor(compose, c.keysyms), c.keys);
    }
}

TEST(KeyCompose, PendingDeadKeyIsHeldAndATapIsPassed) {
    ofKeyCompose compose;
    ASSERT_TRUE(compose.load("C.UTF-8"));
    EXPECT_EQ(compose.feed(XKB_KEY_dead_acute).outcome, Outcome::Hold);
    EXPECT_EQ(compose.feed(XKB_KEY_space).outcome, Outcome::Pass);
    // The tap ended the sequence: the next letter is itself.
    EXPECT_EQ(compose.feed(XKB_KEY_e).outcome, Outcome::Pass);
    EXPECT_EQ(compose.feed(XKB_KEY_dead_acute).outcome, Outcome::Hold);
    EXPECT_EQ(compose.feed(XKB_KEY_c).outcome, Outcome::Drop);
}

// CI machines run in C or POSIX; a lab machine may run a legacy 8-bit
// locale whose Compose file the library cannot read, or a name that X's
// locale data does not know. Each still composes.
TEST(KeyCompose, EveryLocaleGetsATable) {
    enum FallBack { Never, Always, Either };
    const struct {
        const char* locale;
        FallBack fallBack;
    } cases[] = {
        {"C", Never},
        {"POSIX", Never},
        {"C.UTF-8", Never},
        {"es_ES.UTF-8", Never},
        {"de_DE.UTF-8", Never},
        // Its Compose file is in Latin-1, which this library (so far) does
        // not read; é must come either way.
        {"es_ES.ISO-8859-1", Either},
        {"xx_YY", Always},
        {"", Always},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        ofKeyCompose compose;
        ASSERT_TRUE(compose.load(c.locale));
        if (c.fallBack != Either) {
            EXPECT_EQ(compose.fellBack(), c.fallBack == Always);
        }
        EXPECT_EQ(compose.tableLocale(), compose.fellBack() ? "C.UTF-8" : c.locale);
        EXPECT_EQ(keysFor(compose, {XKB_KEY_dead_acute, XKB_KEY_e}), std::vector<int>{233});
    }
}

TEST(KeyCompose, LocaleComesFromTheEnvironmentAsInEveryXProgram) {
    const char* names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    std::string saved[3];
    bool had[3];
    for (int i = 0; i < 3; ++i) {
        const char* v = std::getenv(names[i]);
        had[i] = v != nullptr;
        if (v) saved[i] = v;
    }
    const struct {
        const char* lcAll;
        const char* lcCtype;
        const char* lang;
        const char* locale;
    } cases[] = {
        {nullptr, nullptr, nullptr, "C"},
        {nullptr, nullptr, "es_ES.UTF-8", "es_ES.UTF-8"},
        {nullptr, "de_DE.UTF-8", "es_ES.UTF-8", "de_DE.UTF-8"},
        {"pt_BR.UTF-8", "de_DE.UTF-8", "es_ES.UTF-8", "pt_BR.UTF-8"},
        {"", "", "fr_FR.UTF-8", "fr_FR.UTF-8"},  // set but empty counts as unset
    };
    for (const auto& c : cases) {
        const char* values[] = {c.lcAll, c.lcCtype, c.lang};
        for (int i = 0; i < 3; ++i) {
            if (values[i]) {
                ::setenv(names[i], values[i], 1);
            } else {
                ::unsetenv(names[i]);
            }
        }
        EXPECT_EQ(ofKeyCompose::environmentLocale(), c.locale);
    }
    for (int i = 0; i < 3; ++i) {
        if (had[i]) {
            ::setenv(names[i], saved[i].c_str(), 1);
        } else {
            ::unsetenv(names[i]);
        }
    }
}

}  // namespace
