// How a song of the sounds folder is named inside a tapping file. The
// listing gives the path's bytes as the file system holds them, and a file
// system takes bytes that XML 1.0 cannot hold: control characters, and
// bytes that are not UTF-8 at all. A tapping file that held one of them
// (even as a character reference) would be refused at the participant's
// next visit, and by the analysis command.
#pragma once
#include <string>

// The text that a tapping file's fileName element holds for the song at
// this path: valid UTF-8, with
// - every byte that is not part of valid UTF-8 read as its Latin-1 letter,
//   as everywhere in the kiosk (0x80..0x9F, which have none, as U+FFFD);
// - every character that XML 1.0 forbids (C0 controls other than tab, line
//   feed and carriage return; U+FFFE, U+FFFF) replaced by U+FFFD, the
//   replacement character, one for one: the name keeps its length in
//   characters and shows where it held something no file can carry, and it
//   never comes to equal the name of a song without such a character (as
//   "a\x01b.wav" would equal "ab.wav" with the character dropped).
// A path in ASCII without control characters comes back unchanged.
//
// Read back through ofxXmlSettings, the text is what this function gives,
// with blanks condensed as the reader condenses every text (runs of blanks
// become one, blanks at the ends go); a tab, line feed or carriage return
// is written as a character reference and comes back as it was.
std::string songNameAsRecorded(const std::string& soundPath);
