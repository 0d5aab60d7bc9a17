// How the toolkit reads the bytes of an XML file before TinyXML sees them:
// libxml2 (the library under xmllint) decodes them and judges whether they
// are one well-formed document. Used by ofxXmlSettings; the application
// reads files through it, and uses ofxXmlDecodedText only to look into a
// file that it refused.
//
// Decoding is libxml2's: a byte-order mark, UTF-16 or UCS-4 (told by the
// first bytes), or an encoding the XML declaration names and libxml2 knows
// (ISO-8859-1, windows-1252, ...). A file without either is UTF-8, and there
// a byte that is not part of valid UTF-8 is read as its Latin-1 letter
// (ofUtf8ReadingStrayBytesAsLatin1): older files kept the keyboard's raw
// Latin-1 bytes. A DOCTYPE is refused: none of the kiosk's files has one, and
// without it every entity but XML's own five is undefined, so nothing
// external is ever read and no reference can mean what the file does not say.
#pragma once
#include <string>

// On success true, with text replaced by the same document in UTF-8 (the
// markup and character references still as written, any declaration and
// byte-order mark still in place): exactly what `xmllint --noout` accepts in
// the file, less a DOCTYPE, plus the Latin-1 rule above. On failure false,
// text unchanged, and *why (when given) says what libxml2 found, with its
// line: "line 3: xmlParseEntityRef: no name". Safe on any bytes and from any
// thread: nothing is fetched, nothing printed, and the document is streamed
// through rather than held as a tree. A text over 2 GiB is refused unread.
bool ofxXmlReadAsUtf8(std::string& text, std::string* why = nullptr);

// The bytes of a file that ofxXmlReadAsUtf8 refused, decoded to UTF-8 as far
// as libxml2 can (in the encoding told by its first bytes or declared by
// it), so that what is still whole in it can be looked for in UTF-8. The bytes
// as they stand when that encoding is UTF-8 (stray bytes and all: whatever
// piece of them is read later gets the Latin-1 rule then) or cannot be
// decoded at all.
std::string ofxXmlDecodedText(const std::string& bytes);
