// Files of the data folder that a damaged disk, a hand edit or a killed
// kiosk can leave behind: a users.xml or scores.xml that cannot be read (and
// the users that can still be read from it), and the temporary files of
// saves that were interrupted.
#pragma once
#include <string>
#include <vector>

// A file that exists but could not be loaded is kept rather than replaced by
// the next save: it is renamed to its name + ".damaged-" + the local date and
// time (users.xml.damaged-20261214-183000, with "-2", "-3" ... when that name
// is taken), and one line on the log says so. `what` names the table that
// therefore starts empty ("user table"). A missing file is not damage:
// nothing happens. Returns the new path, or "" when nothing was moved.
std::string keepDamagedFile(const std::string& path, const std::string& what);

// A participant's file (tapping or result file) that a run is about to
// replace although it is not that participant's: a user ID given again after
// users.xml was lost, or a file left from elsewhere. It is renamed to its
// name + ".earlier-" + the local date and time (am1.xml.earlier-20261214-183000,
// "-2", "-3" ... when taken), and one line on the log says so. Returns the
// new path, or "" when there was no such file or it could not be moved (also
// logged).
std::string keepEarlierFile(const std::string& path);

// A participant's file (tapping or result file) as the kiosk's first
// version named it, in Latin-1 bytes (latin1Path), is taken over under the
// name the kiosk gives it now (path): renamed, in one step that never
// replaces a file, so a crash leaves it under one name or the other, whole.
// One line on the log says so. When a file at path is there already, the
// older one is left as it is, and the log says that too. Returns true when
// the file was renamed.
bool adoptLatin1NamedFile(const std::string& path, const std::string& latin1Path);

// keepEarlierFile's move without its line on the log, for a caller that says
// itself why the file goes: the new path, or "" with errorNumber set when
// nothing was moved (ENOENT when there is no such file, or it went
// meanwhile).
std::string moveEarlierFile(const std::string& path, int& errorNumber);

// keepDamagedFile's move without its line on the log: the new path, or ""
// with errorNumber set when nothing was moved (ENOENT when there is no
// regular file at the path, or it went meanwhile).
std::string moveDamagedFile(const std::string& path, int& errorNumber);

// What can still be read from the bytes of a damaged users.xml: every whole
// <user>...</user> element, in file order, each parsed on its own by the
// rules of a whole file (with the XML reader's depth limit, so any bytes are
// safe). An element cut short, or one that is not well-formed XML on its own
// (a control character in its ID, a bare "&" in a name), is passed over; so
// are the bytes between the elements. The same holds for <maxID>. Texts come
// as the XML reader gives them, not yet cleaned. Linear in the size of the
// bytes, whatever they are.
struct salvagedUsers {
    struct user {
        int id;
        std::string name, fullName, date;
    };
    std::vector<user> users;
    // The file's own <maxID>, when a whole element with a number stands in it
    // (the first one): it also counts the users of a part that was lost.
    bool hasMaxID = false;
    int maxID = 0;
};
salvagedUsers salvageUsers(const std::string& bytes);

// The text of a users.xml's <maxID> as the table takes it: true, with the
// integer at its start, when it starts with a number (white space and one
// sign may come first); false, with value unchanged, when it does not.
bool recordedMaxID(const std::string& text, int& value);

// A users.xml that exists but cannot be read as the user table: moves it
// aside (moveDamagedFile) and reads back every user still whole in it
// (salvageUsers), from the kept file. One line on the log says where it went
// and how many users were read back. When it cannot be moved (a read-only
// folder), stillInPlace becomes true and it is read where it stands. No file
// at the path: nothing happens, nothing is read.
salvagedUsers recoverDamagedUsers(const std::string& path, bool& stillInPlace);

// Removes what interrupted saves of the kiosk left in the data folder: files
// named as ofWriteFileAtomically names its temporary files, for the XML files
// the kiosk saves (users.xml, scores.xml, the tapping files; not settings.xml,
// which it never writes), last written at least `minAgeSeconds` ago. A save
// writes and renames its temporary file within moments, so a younger one may
// belong to another kiosk process on the same folder and is left alone.
// Returns the number of files removed.
int removeLeftoverSaves(const std::string& folder, int minAgeSeconds = 60);
