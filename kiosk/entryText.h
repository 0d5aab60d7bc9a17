// What a participant types on the log-in screen, made into the name or user
// ID that the kiosk stores and sends: letters lower-cased, the log-in
// protocol's marks taken out, blanks trimmed from the ends. The same
// rules hold on every kiosk, so a name is stored alike wherever it is typed.
//
// A name is lower-cased beyond ASCII too, so that the user IDs made from
// it never differ from others in the case of a letter alone. A typed user
// ID is lower-cased only from A to Z, as every version of the kiosk has
// done: tables of older versions hold user IDs with capitals beyond ASCII
// (Öb1 beside öb1, two participants), and the user table finds such an ID
// as typed first, and only then blind to the case of those letters.
#pragma once
#include <cstddef>
#include <string>

// Separates the fields of a log-in request or reply.
extern const char* const kLoginFieldEnd;
// Ends every message on the wire (the network layer adds it).
extern const char* const kMessageEndMark;

// The Latin-1 capitals U+00C0..U+00DE except U+00D7 (the multiplication
// sign), written in UTF-8, become their small letters U+00E0..U+00FE; every
// other byte stays, A to Z included. The length in bytes never changes.
std::string foldLatin1Capitals(const std::string& text);

// A to Z and the capitals of foldLatin1Capitals lower-cased; nothing else.
std::string lowerEntryLetters(const std::string& text);

// The text with every kLoginFieldEnd and kMessageEndMark taken out, also one
// that taking out another has joined ("<<&>&>" leaves nothing). Text without
// them keeps its bytes.
std::string withoutProtocolMarks(const std::string& text);

// The no-break space, U+00A0, in UTF-8 (AltGr+Space on many keyboards).
extern const char* const kNoBreakSpace;

// The bytes of the blank that divides words of a name at `at`: 1 for a
// space, 2 for a no-break space, 0 for anything else. A no-break space looks
// like a space, so a name never holds one where a space would not count.
size_t wordBlankAt(const std::string& text, size_t at);

// A log-in entry as typed, made into what the kiosk works with: the marks
// taken out (as typed, so "[/TCP]" goes before lower-casing could hide it),
// lower-cased, then trimmed at both ends of white space and of no-break
// spaces, which would otherwise be invisible letters of a name or an ID.
std::string normalisedEntry(const std::string& typed);

// A returning participant's typed user ID, made into what the kiosk looks up
// and sends: as normalisedEntry, but only A to Z lower-cased.
std::string normalisedUserId(const std::string& typed);
