// File names made from user IDs. A user ID is two characters of the
// participant's name and a running number; it names the tapping file and the
// analysis result file in the data folder. Characters that would leave the
// data folder or break a file name ("/", "\" and control characters) are
// written as "%" and two letters a..p (one per half byte), so every user ID
// gives one file directly in the data folder and every other user ID is used
// as it stands. "%" itself stays, which keeps those names unchanged; the
// mapping is still one-to-one over the IDs the kiosk makes (two characters
// and a running number), because a running number never holds letters and
// so never looks like the two letters after an inserted "%".
#pragma once
#include <string>

std::string fileNameForUserId(const std::string& userId);
