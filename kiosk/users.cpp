// The user table and user IDs.
// (not built yet)
#include "testApp.h"

void testApp::loadUsers(const std::string&) {}
void testApp::saveUsers(const std::string&) {}
int testApp::findUserIdByName(const std::string&) { return -1; }
int testApp::nextNumberForPrefix(const std::string&) { return 1; }
std::string testApp::prefixFromName(const std::string& name) { return name.substr(0, 2); }
int testApp::registerUser(const std::string&, const std::string&, const std::string&, std::string&) { return -1; }
