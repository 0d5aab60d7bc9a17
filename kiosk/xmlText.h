// Texts that go into the kiosk's XML files as they were received: from the
// log-in screen, or from any peer on the network. XML 1.0 cannot hold every
// byte sequence, and one that it cannot hold would make data/users.xml
// unreadable for every later start and for every tool that reads it.
#pragma once
#include <string>

// The text as XML 1.0 can hold it, in valid UTF-8:
// - bytes that are not valid UTF-8 (stray continuation bytes, overlong forms,
//   surrogates, sequences cut short, values above U+10FFFF) become U+FFFD,
//   one for each maximal ill-formed part, as Unicode recommends;
// - characters that XML 1.0 does not allow are left out: the C0 controls
//   except tab, line feed and carriage return, and U+FFFE and U+FFFF.
// DEL and the C1 controls are allowed in XML 1.0 and stay. Valid text comes
// back unchanged.
std::string xmlSafeText(const std::string& text);
