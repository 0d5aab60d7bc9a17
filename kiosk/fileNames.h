// File names made from user IDs. A user ID is two characters of the
// participant's name and a running number; it names the tapping file and the
// analysis result file in the data folder. Characters that would leave the
// data folder or break a file name ("/", "\" and control characters) and "%"
// itself are written as "%" and two letters a..p (one per half byte), so every
// user ID gives one file directly in the data folder, and the mapping is
// one-to-one over all user IDs: a "%" in a name always starts such a triple,
// so the name can be read back into exactly one user ID. Every other user ID
// is used as it stands.
#pragma once
#include <string>

std::string fileNameForUserId(const std::string& userId);

// The name that the kiosk's first version gave the files of this user ID:
// it kept the keyboard's Latin-1 bytes, so a letter U+0080..U+00FF stood
// as its one Latin-1 byte (öb1 as 0xF6 "b1"). Made by the rule above from
// those bytes. Empty when that version could not have named the files
// otherwise than fileNameForUserId does (a user ID in ASCII), or not at
// all (a character beyond U+00FF).
std::string latin1FileNameForUserId(const std::string& userId);
