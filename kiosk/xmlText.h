// Texts that go into the kiosk's XML files as they were received: from the
// log-in screen, or from any peer on the network; and the counting of their
// characters. XML 1.0 cannot hold every byte sequence, and one that it cannot
// hold would make data/users.xml unreadable for every later start and for
// every tool that reads it.
//
// The kiosk's texts are UTF-8. A byte that is not part of valid UTF-8 comes
// from a client kiosk or a users.xml of an older version, which kept the
// keyboard's Latin-1 bytes as they were; it is read as its Latin-1 letter, as
// the font draws it. Valid UTF-8 is a sequence of the shortest form for its
// character, no surrogate, nothing above U+10FFFF; every other byte is taken
// on its own.
#pragma once
#include <cstddef>
#include <string>

// The text as XML 1.0 can hold it, in valid UTF-8:
// - a byte 0xA0..0xFF that is not part of valid UTF-8 becomes its Latin-1
//   letter (0xD6 becomes U+00D6, O with diaeresis, in two bytes), so older texts keep their
//   letters; a stray byte 0x80..0x9F has no Latin-1 letter (it would be a C1
//   control) and becomes U+FFFD;
// - characters that XML 1.0 does not allow are left out: the C0 controls
//   except tab, line feed and carriage return, and U+FFFE and U+FFFF.
// DEL and valid C1 characters are allowed in XML 1.0 and stay. Valid text
// comes back unchanged; ASCII text keeps its bytes.
std::string xmlSafeText(const std::string& text);

// True for a character that XML 1.0 lets a document hold: not a C0 control
// other than tab, line feed and carriage return, not U+FFFE or U+FFFF
// (surrogates are never decoded as characters).
bool xmlAllowsCharacter(char32_t c);

// The number of characters in the text: a valid UTF-8 sequence is one
// character, and so is every byte that is not part of one (by the rule
// above, it is one Latin-1 letter).
size_t utf8Length(const std::string& text);

// The bytes of the first n characters of the text, counted as utf8Length
// counts them; the whole text when it has fewer.
std::string utf8Prefix(const std::string& text, size_t n);
