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
