// The song order. Stored tapping files depend on it, so it must be the
// sequence of the original platform's C library generator on every machine.
// The expected orders are worked out by hand from that generator's published
// sequence (seed 1: 41, 18467, 6334, 26500, ...; seed 0: first draw 38),
// not from our code.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "testApp.h"

namespace {

std::vector<int> orderFor(testApp& app, int seed, int songs, bool randomFiles) {
    app.numSounds = songs;
    app.randomFiles = randomFiles;
    app.tapping.songs.assign(static_cast<size_t>(songs), tappingEntry());
    app.orderSongs(seed);
    std::vector<int> order;
    for (const tappingEntry& e : app.tapping.songs) order.push_back(e.songID);
    return order;
}

TEST(SongOrder, Cases) {
    struct Case {
        const char* name;
        int seed, songs;
        bool randomFiles;
        std::vector<int> order;
    };
    const Case cases[] = {
        {"randomFiles 0 keeps the listing order", 1, 5, false, {0, 1, 2, 3, 4}},
        {"randomFiles 0 whatever the id", 977, 3, false, {0, 1, 2}},
        // one draw: even swaps positions 1 and 0, odd swaps 1 with itself
        {"two songs, even first draw (seed 0: 38)", 0, 2, true, {1, 0}},
        {"two songs, odd first draw (seed 1: 41)", 1, 2, true, {0, 1}},
        // a = 1 2 3 4 5; i=4: 41%5=1 -> 1 5 3 4 2; i=3: 18467%5=2 -> 1 5 4 3 2;
        // i=2: 6334%5=4 -> 1 5 2 3 4; i=1: 26500%5=0 -> 5 1 2 3 4
        {"five songs, seed 1", 1, 5, true, {4, 0, 1, 2, 3}},
        // a = 1 2 3; i=2: 41%3=2 -> 1 2 3; i=1: 18467%3=2 -> 1 3 2
        {"three songs, seed 1: draws are modulo the song count, not i+1", 1, 3, true, {0, 2, 1}},
    };
    testApp app;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(orderFor(app, c.seed, c.songs, c.randomFiles), c.order);
    }
}

TEST(SongOrder, SameIdSameOrderWhateverHappenedInBetween) {
    testApp app;
    for (int id : {2, 13, 4242, -1}) {
        SCOPED_TRACE(id);
        const std::vector<int> first = orderFor(app, id, 9, true);
        orderFor(app, id + 1, 9, true);
        std::srand(12345);  // the C library's generator is not ours
        (void)std::rand();
        EXPECT_EQ(orderFor(app, id, 9, true), first);
        // Always a permutation of the song indices.
        std::vector<int> sorted = first;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    }
}

}  // namespace
