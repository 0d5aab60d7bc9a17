// A users.xml of n users for the benchmarks: user i has the prefix of two
// letters counted from i and the running number of that prefix, numeric id i.
#pragma once
#include <string>

inline std::string benchUserId(int i) {
    const std::string prefix{static_cast<char>('a' + i % 26),
                             static_cast<char>('a' + (i / 26) % 26)};
    return prefix + std::to_string(i / 676 + 1);
}

inline std::string benchUsersXml(int n) {
    std::string xml = "<users>\n    <records>" + std::to_string(n) + "</records>\n    <maxID>" +
                      std::to_string(n - 1) + "</maxID>\n";
    xml.reserve(static_cast<size_t>(n) * 170);
    for (int i = 0; i < n; ++i) {
        xml += "    <user>\n        <ID>" + std::to_string(i) + "</ID>\n        <name>" +
               benchUserId(i) + "</name>\n        <fullname>participant number " +
               std::to_string(i) +
               "</fullname>\n        <date>2014-03-07-09-05-02-046</date>\n    </user>\n";
    }
    return xml + "</users>\n";
}
