// Strings and numbers: reading numbers from text as the settings and the
// network messages need, printing reals as the kiosk's files carry them,
// splitting messages, lower-casing and the time stamp.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <ctime>
#include <regex>

#include "ofUtils.h"

namespace {

// Expects leading whitespace to be skipped, an optional sign, then decimal digits up to the first
// non-digit. With no digit the result is 0 ("- 5", "x12"). "0x10" stops after the first 0, and
// values out of range clamp to INT_MAX or INT_MIN.
TEST(ToInt, ReadsTheIntegerAtTheStart) {
    struct Case {
        const char* text;
        int expected;
    } cases[] = {
        {"60", 60},
        {" 60 ", 60},
        {"\n\t60\n", 60},
        {"60fps", 60},
        {"abc", 0},
        {"", 0},
        {"-5", -5},
        {"+7", 7},
        {"- 5", 0},
        {"12x", 12},
        {"x12", 0},
        {"3.9", 3},
        {"0x10", 0},
        {"007", 7},
        {"-1<&>", -1},
        {"13<&>am8<&>", 13},
        {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN},
        // An overflowing read saturates instead of wrapping round.
        {"99999999999", INT_MAX},
        {"-99999999999", INT_MIN},
    };
    for (const auto& c : cases) EXPECT_EQ(ofToInt(c.text), c.expected) << "'" << c.text << "'";
}

// Expects the longest decimal number at the start to be read. An incomplete exponent is dropped
// ("1e+" gives 1), the comma in "1,5" ends the number, and inf, nan and hex floats give 0.
TEST(ToDouble, ReadsTheDecimalRealAtTheStart) {
    struct Case {
        const char* text;
        double expected;
    } cases[] = {
        {"0.734512", 0.734512},
        {"12abc", 12.0},
        {"abc", 0.0},
        {"", 0.0},
        {"  1e-5", 1e-5},
        {"1e", 1.0},
        {"1e+", 1.0},
        {".5", 0.5},
        {"5.", 5.0},
        {".", 0.0},
        {"-", 0.0},
        {"-2.5e+3x", -2500.0},
        {"+3", 3.0},
        {"\n0.25\n", 0.25},
        {"1,5", 1.0},
        // Only decimal notation is a number, as for a stream read.
        {"inf", 0.0},
        {"nan", 0.0},
        {"0x1p3", 0.0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(ofToDouble(c.text), c.expected) << "'" << c.text << "'";
}

TEST(ToFloat, GivesTheSinglePrecisionValue) {
    // Reading rounds to float, so the check compares against the float literal and not the double.
    EXPECT_EQ(ofToFloat("0.1234567"), 0.1234567f);
    EXPECT_EQ(ofToFloat("12abc"), 12.0f);
    EXPECT_EQ(ofToFloat("abc"), 0.0f);
    // A score read from a result file prints back with six significant digits.
    EXPECT_EQ(ofToString(ofToFloat("0.1234567")), "0.123457");
    EXPECT_EQ(ofToString(ofToFloat("0.734512")), "0.734512");
}

// Trailing zeros are dropped ("42"). Exponent form starts at 1e6 and at 1e-5, while 100000 and
// 0.0001 stay plain, and the exponent has at least three digits ("1e-005", but "1e+100").
TEST(RealToString, SixSignificantDigitsAndAThreeDigitExponent) {
    struct Case {
        double value;
        const char* expected;
    } cases[] = {
        {1e-5, "1e-005"},
        {2e6, "2e+006"},
        {1234567.0, "1.23457e+006"},
        {0.85, "0.85"},
        {12.3456789, "12.3457"},
        {0.0, "0"},
        {-0.555, "-0.555"},
        {0.5, "0.5"},
        {100000.0, "100000"},
        {1e6, "1e+006"},
        {0.0001, "0.0001"},
        {0.00012345678, "0.000123457"},
        {-3e-7, "-3e-007"},
        {1e100, "1e+100"},
        {1.5e-300, "1.5e-300"},
        {42.0, "42"},
    };
    for (const auto& c : cases) EXPECT_EQ(ofRealToString(c.value), c.expected) << c.value;
}

TEST(ToString, RealsGoThroughTheOneFormatterOthersThroughAStream) {
    EXPECT_EQ(ofToString(1234567.0), "1.23457e+006");
    // A float goes through the same formatter as a double, so 1e-5f also prints "1e-005".
    EXPECT_EQ(ofToString(1e-5f), "1e-005");
    EXPECT_EQ(ofToString(42), "42");
    EXPECT_EQ(ofToString(-7L), "-7");
    EXPECT_EQ(ofToString(std::string("ab3")), "ab3");
}

// A trailing delimiter adds an empty last piece, an empty source gives one empty piece, and a
// partial match such as "<&b" stays in the text. An empty delimiter returns the source whole.
TEST(SplitString, KeepsEveryPieceAndTrimsNothing) {
    struct Case {
        const char* source;
        const char* delimiter;
        std::vector<std::string> expected;
    } cases[] = {
        {"1<&>am<&>", "<&>", {"1", "am", ""}},
        {"1<&>am<&>anna maria<&>2014-03-07-09-05-02-046<&>",
         "<&>",
         {"1", "am", "anna maria", "2014-03-07-09-05-02-046", ""}},
        {"hello", "<&>", {"hello"}},
        {"", "<&>", {""}},
        {"<&>", "<&>", {"", ""}},
        {"<&><&>x", "<&>", {"", "", "x"}},
        {" a <&> b ", "<&>", {" a ", " b "}},
        {"a<&b<&>c", "<&>", {"a<&b", "c"}},
        {"a,b,,c", ",", {"a", "b", "", "c"}},
        {"abc", "", {"abc"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ofSplitString(c.source, c.delimiter), c.expected) << "'" << c.source << "'";
    }
}

TEST(JoinString, IsTheInverseOfSplit) {
    // Because split keeps empty pieces, joining them with the same delimiter rebuilds every source
    // exactly, even "" and "<&><&>".
    for (const std::string s : {"1<&>am<&>", "", "hello", "<&><&>"}) {
        EXPECT_EQ(ofJoinString(ofSplitString(s, "<&>"), "<&>"), s);
    }
}

TEST(ToLower, ChangesOnlyAToZ) {
    EXPECT_EQ(ofToLower("Anna MARIA"), "anna maria");
    // '@', '[' and '`' sit next to the letters and must stay unchanged.
    EXPECT_EQ(ofToLower("AM12-Z@[`"), "am12-z@[`");
    // Bytes of other scripts (here UTF-8 for "ÄÖ") stay as they are.
    EXPECT_EQ(ofToLower("\xC3\x84\xC3\x96X"), "\xC3\x84\xC3\x96x");
}

// The match is case-sensitive and may overlap a partial match, as in "vovorqq"; an empty text
// contains no code.
TEST(IsStringInString, FindsTheCodeAnywhere) {
    EXPECT_TRUE(ofIsStringInString("anna vorq", "vorq"));
    EXPECT_TRUE(ofIsStringInString("vovorqq", "vorq"));
    EXPECT_FALSE(ofIsStringInString("vor q", "vorq"));
    EXPECT_FALSE(ofIsStringInString("VORQ", "vorq"));
    EXPECT_FALSE(ofIsStringInString("", "vorq"));
}

// Puts a fixed time zone in place for one test, so that local time and UTC
// differ and the stamp must be local.
class TimeZone {
public:
    // Keeps the previous TZ so the destructor can restore it; tzset() makes the local-time calls
    // use the new zone.
    explicit TimeZone(const char* tz) {
        const char* old = std::getenv("TZ");
        hadOld_ = old != nullptr;
        if (old) old_ = old;
        setenv("TZ", tz, 1);
        tzset();
    }
    ~TimeZone() {
        if (hadOld_) {
            setenv("TZ", old_.c_str(), 1);
        } else {
            // If TZ was not set before, it is removed again instead of being left with the test's
            // value.
            unsetenv("TZ");
        }
        tzset();
    }

private:
    bool hadOld_ = false;
    std::string old_;
};

// Formats t in local time the way the stamp's first 19 characters are expected to look.
std::string localStamp(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d-%H-%M-%S", &tm);
    return buf;
}

TEST(TimestampString, LocalTimeWithMilliseconds) {
    TimeZone zone("XYZ-5:30");  // UTC+5:30, no daylight saving
    const std::time_t before = std::time(nullptr);
    const std::string stamp = ofGetTimestampString();
    const std::time_t after = std::time(nullptr);

    ASSERT_TRUE(std::regex_match(stamp, std::regex(R"(\d{4}-\d{2}-\d{2}-\d{2}-\d{2}-\d{2}-\d{3})")))
        << stamp;
    // Drops the trailing "-mmm" milliseconds so the rest can be compared with whole-second local
    // times.
    const std::string seconds = stamp.substr(0, 19);
    bool matches = false;
    // Checking every second from before to after still passes when the clock crosses a second
    // boundary during the call.
    for (std::time_t t = before; t <= after; ++t) matches = matches || seconds == localStamp(t);
    EXPECT_TRUE(matches) << stamp << " is not the local time " << localStamp(before);
}

}  // namespace
