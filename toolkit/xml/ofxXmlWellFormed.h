// The toolkit's judge of whether bytes are one well-formed XML 1.0 document,
// used by ofxXmlSettings before TinyXML reads a file. Not for the application:
// it reads files only through ofxXmlSettings.
#pragma once
#include <string>

// True when libxml2 (the library under xmllint) parses the text as one
// well-formed document, exactly when `xmllint --noout` on the same bytes
// succeeds. The text is taken as it is; ofxXmlSettings hands it over after
// ofUtf8ReadingStrayBytesAsLatin1. Safe on any bytes and from any thread:
// nothing is fetched (no network, no external DTD or entity), no entity is
// substituted, nothing is printed, and the document is streamed through
// rather than held as a tree. A text over 2 GiB is refused unread.
bool ofxXmlIsWellFormed(const std::string& text);
