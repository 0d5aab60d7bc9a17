// String, number, path and time helpers used throughout the kiosk.
#pragma once
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

// ---- data folder --------------------------------------------------------
// Every relative file name lives in the folder "data" below the working
// directory: a name that does not begin with "/", has no ":" as its second
// character and does not already begin with "data/" gets "data/" in front.
// With absolute true the result is made absolute against the working
// directory. The working directory is never changed.
std::string ofToDataPath(const std::string& path, bool absolute = false);

// ---- numbers and text -----------------------------------------------------
// The integer at the start of the text (leading white space skipped, optional
// sign, digits up to the first other character); 0 when there is none.
int ofToInt(const std::string& text);
// The real number at the start of the text, 0 when there is none.
float ofToFloat(const std::string& text);
double ofToDouble(const std::string& text);

// Reals in general notation with six significant digits; an exponent, when
// used, has a sign and three digits (1e-005, 2e+006, 1.23457e+006). This is
// the one place that prints reals.
std::string ofRealToString(double value);

template <class T>
std::string ofToString(const T& value) {
    std::ostringstream out;
    out << value;
    return out.str();
}
template <>
inline std::string ofToString<double>(const double& value) {
    return ofRealToString(value);
}
template <>
inline std::string ofToString<float>(const float& value) {
    return ofRealToString(value);
}

// Splits at every occurrence of the delimiter, keeping empty pieces and
// trimming nothing ("a<&>b<&>" with "<&>" gives "a", "b", ""). n delimiters
// give n + 1 pieces, so an empty source gives one empty piece; an empty
// delimiter gives the whole source as the one piece.
std::vector<std::string> ofSplitString(const std::string& source, const std::string& delimiter);
std::string ofJoinString(const std::vector<std::string>& pieces, const std::string& delimiter);
// A to Z become a to z; every other byte stays.
std::string ofToLower(const std::string& text);
// True when part occurs in text.
bool ofIsStringInString(const std::string& text, const std::string& part);
// The length of the valid UTF-8 sequence (shortest form, no surrogate,
// nothing above U+10FFFF) that starts at byte i of text, with its character
// in *c when c is given; 0 when the byte at i starts none. Texts are UTF-8
// throughout; such a byte stands for its Latin-1 letter.
size_t ofUtf8SequenceAt(const std::string& text, size_t i, char32_t* c = nullptr);
// The text in valid UTF-8, every byte that is not part of a valid sequence
// read as its Latin-1 letter: 0xA0..0xFF become U+00A0..U+00FF (two bytes
// each); 0x80..0x9F, which would be C1 controls, become U+FFFD. This is how
// the kiosk reads older files and peers that kept the keyboard's Latin-1
// bytes. Valid UTF-8, and so ASCII, comes back unchanged.
std::string ofUtf8ReadingStrayBytesAsLatin1(const std::string& text);

// ---- time ---------------------------------------------------------------
// Milliseconds and microseconds since the runner started (monotonic; in the
// headless backend the clock that the test advances).
uint64_t ofGetElapsedTimeMillis();
uint64_t ofGetElapsedTimeMicros();
// Local time as "%Y-%m-%d-%H-%M-%S-%i" (the last field: three-digit ms).
std::string ofGetTimestampString();
