// Long lists are walked by index (element i, enter it, leave it, element
// i + 1). The document remembers where it was in each list; these cases make
// sure that memory never gives the wrong element, whatever order the indices
// come in and whatever is added in between.
#include <gtest/gtest.h>

#include <string>

#include "ofxXmlSettings.h"

namespace {

// users/user[i]/ID = i, built the way the user table is saved.
void buildList(ofxXmlSettings& xml, int n) {
    xml.addTag("users");
    xml.pushTag("users");
    for (int i = 0; i < n; ++i) {
        const int which = xml.addTag("user");
        ASSERT_EQ(which, i);
        ASSERT_TRUE(xml.pushTag("user", which));
        xml.setValue("ID", i);
        xml.setValue("name", "u" + std::to_string(i));
        xml.popTag();
    }
    xml.popTag();
}

int idAt(ofxXmlSettings& xml, int which) {
    if (!xml.pushTag("user", which)) return -1;
    const int id = xml.getValue("ID", -2);
    xml.popTag();
    return id;
}

TEST(XmlListWalk, IndicesInAnyOrderFindTheirOwnElement) {
    ofxXmlSettings xml;
    buildList(xml, 50);
    ASSERT_TRUE(xml.pushTag("users"));
    EXPECT_EQ(xml.getNumTags("user"), 50);
    for (int which : {0, 1, 2, 40, 41, 3, 49, 0, 25, 24, 26, 49, 48}) {
        EXPECT_EQ(idAt(xml, which), which) << "user " << which;
    }
    EXPECT_EQ(idAt(xml, 50), -1);
    EXPECT_FALSE(xml.tagExists("user", 50));
    EXPECT_TRUE(xml.tagExists("user", 49));
}

TEST(XmlListWalk, AddingAfterAWalkKeepsIndicesAndCounts) {
    ofxXmlSettings xml;
    buildList(xml, 10);
    ASSERT_TRUE(xml.pushTag("users"));
    EXPECT_EQ(idAt(xml, 7), 7);
    // A new element after a walk gets the next index, found by that index.
    EXPECT_EQ(xml.addTag("user"), 10);
    ASSERT_TRUE(xml.pushTag("user", 10));
    xml.setValue("ID", 10);
    xml.popTag();
    EXPECT_EQ(idAt(xml, 10), 10);
    EXPECT_EQ(idAt(xml, 9), 9);
    // Another list of the same level is counted on its own.
    EXPECT_EQ(xml.addTag("other"), 0);
    EXPECT_EQ(xml.addTag("user"), 11);
    EXPECT_EQ(xml.getNumTags("user"), 12);
    EXPECT_EQ(xml.setValue("records", 12), 0);
    EXPECT_EQ(xml.setValue("records", 13), 0);  // set in place, not added again
    EXPECT_EQ(xml.getNumTags("records"), 1);
}

TEST(XmlListWalk, ALoadedDocumentForgetsTheOldOne) {
    ofxXmlSettings xml;
    buildList(xml, 20);
    ASSERT_TRUE(xml.pushTag("users"));
    EXPECT_EQ(idAt(xml, 15), 15);
    ASSERT_TRUE(xml.loadFromBuffer(
        "<users><user><ID>100</ID></user><user><ID>101</ID></user></users>"));
    ASSERT_TRUE(xml.pushTag("users"));
    EXPECT_EQ(idAt(xml, 1), 101);
    EXPECT_EQ(idAt(xml, 0), 100);
    EXPECT_EQ(idAt(xml, 15), -1);
}

}  // namespace
