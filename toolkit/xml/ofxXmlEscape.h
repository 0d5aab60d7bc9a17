// The text of an element exactly as ofxXmlSettings::saveFile prints a value
// set with setValue, for code that prints a long, append-only document itself
// instead of building it element by element.
#pragma once
#include <string>

// Appends text to out with the characters that XML reserves and the control
// characters written as references, every other byte as it stands. The text
// ends at its first zero byte, as a value set with setValue does.
void ofxXmlAppendEscaped(std::string& out, const std::string& text);
