// The text rules of log-in entries on their own: which capitals beyond ASCII
// fold to small letters, names against typed user IDs, and the removal of
// the log-in protocol's marks. The
// log-in screen's use of them (order, trimming, length checks) is checked
// through the screen in login_screen.cpp.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "entryText.h"

namespace {

TEST(EntryText, LatinCapitalsFoldAndNothingElse) {
    // folded: foldLatin1Capitals, for the user table (A to Z stay);
    // lowered: lowerEntryLetters, for the log-in screen (A to Z too).
    const struct {
        const char* text;
        const char* folded;
        const char* lowered;
    } cases[] = {
        // Kept by hand: the formatter would break "\xC3\xB6" "b" (a hex
        // escape ends where its literal does) over several lines.
        // clang-format off
        {"\xC3\x80", "\xC3\xA0", "\xC3\xA0"},  // U+00C0, the first capital
        {"\xC3\x9E", "\xC3\xBE", "\xC3\xBE"},  // U+00DE, the last
        {"\xC3\x96" "b1", "\xC3\xB6" "b1", "\xC3\xB6" "b1"},
        {"\xC3\x89" "N1", "\xC3\xA9" "N1", "\xC3\xA9" "n1"},
        {"AZ az @[", "AZ az @[", "az az @["},
        {"\xC3\x97", "\xC3\x97", "\xC3\x97"},  // the multiplication sign is no letter
        {"\xC3\x9F", "\xC3\x9F", "\xC3\x9F"},  // sharp s has no capital here
        {"\xC3\xB6", "\xC3\xB6", "\xC3\xB6"},  // small letters stay
        {"\xC2\xBF\xC2\xA0", "\xC2\xBF\xC2\xA0", "\xC2\xBF\xC2\xA0"},  // below the range
        {"\xC4\x80", "\xC4\x80", "\xC4\x80"},                            // beyond Latin-1
        {"\xC3", "\xC3", "\xC3"},                                        // a cut sequence
        {"\xE3\x83\x96", "\xE3\x83\x96", "\xE3\x83\x96"},  // 0x96 after another lead
        {"\xD6", "\xD6", "\xD6"},  // a raw Latin-1 byte is not UTF-8
        {"\xC3\xC3\x96", "\xC3\xC3\xB6", "\xC3\xC3\xB6"},  // a stray lead before a capital
        // clang-format on
    };
    for (const auto& c : cases) {
        EXPECT_EQ(foldLatin1Capitals(c.text), c.folded) << c.text;
        EXPECT_EQ(lowerEntryLetters(c.text), c.lowered) << c.text;
    }
}

// A name is lowered beyond ASCII; a typed user ID only from A to Z, so that
// the table can tell Öb1 of an older version from öb1. Both lose the marks
// and the white space at their ends.
TEST(EntryText, NamesAndTypedUserIdsAreLoweredEachByItsOwnRule) {
    const struct {
        const char* typed;
        const char* name;
        const char* userId;
    } cases[] = {
        // clang-format off
        {"AM1", "am1", "am1"},
        {"\xC3\x96" "B1", "\xC3\xB6" "b1", "\xC3\x96" "b1"},
        {" \xC3\x96sten Berg\t", "\xC3\xB6sten berg", "\xC3\x96sten berg"},
        {"\xC3\xB6" "b1", "\xC3\xB6" "b1", "\xC3\xB6" "b1"},
        {"\xC3\x89N1 <&>", "\xC3\xA9n1", "\xC3\x89n1"},
        {" [/TCP] ", "", ""},
        // clang-format on
    };
    for (const auto& c : cases) {
        EXPECT_EQ(normalisedEntry(c.typed), c.name) << c.typed;
        EXPECT_EQ(normalisedUserId(c.typed), c.userId) << c.typed;
    }
}

TEST(EntryText, ProtocolMarksAreTakenOutUntilNoneIsLeft) {
    const struct {
        const char* text;
        const char* left;
    } cases[] = {
        {"Kim<&>Lee Park", "KimLee Park"},
        {"a[/TCP]b", "ab"},
        {"<<&>&>", ""},
        {"[/TCP[/TCP]]", ""},
        {"<&[/TCP]>x", "x"},
        {"[/T<&>CP]", ""},
        {"<&><&>", ""},
        {"[/tcp] <& &> <>", "[/tcp] <& &> <>"},  // near misses keep their bytes
        {"\xC3\x96sten", "\xC3\x96sten"},
    };
    for (const auto& c : cases) EXPECT_EQ(withoutProtocolMarks(c.text), c.left) << c.text;

    // Any mixture of the marks' bytes: nothing of a mark is left, and text
    // that held none comes back unchanged.
    std::mt19937 random(1214);
    const std::string bytes = "<&>[/TCP]a";
    for (int round = 0; round < 2000; ++round) {
        std::string text(std::uniform_int_distribution<int>(0, 14)(random), ' ');
        for (char& c : text)
            c = bytes[std::uniform_int_distribution<size_t>(0, bytes.size() - 1)(random)];
        const std::string left = withoutProtocolMarks(text);
        EXPECT_EQ(left.find(kLoginFieldEnd), std::string::npos) << text;
        EXPECT_EQ(left.find(kMessageEndMark), std::string::npos) << text;
        if (text.find(kLoginFieldEnd) == std::string::npos &&
            text.find(kMessageEndMark) == std::string::npos) {
            EXPECT_EQ(left, text);
        }
    }
}

}  // namespace
