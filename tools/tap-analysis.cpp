// tap-analysis: the demo analysis command of the kiosk.
//
//   tap-analysis <tapping file> <result file>
//
// Reads a participant's tapping file and writes
//   <results><OverallMean>x</OverallMean></results>
// where x, between 0 and 1, says how steadily the participant tapped: for
// every tap list of a song that holds at least 3 taps, the intervals between
// consecutive taps are compared with their median, and the list scores
// 1 - (mean absolute deviation of the intervals from the median) / median,
// clamped to 0..1. A song scores the mean of its lists that qualify; x is
// the mean over the songs that have at least one, and 0 when none has.
// Perfectly even tapping gives 1, whatever the tempo; it says nothing about
// whether the taps fall on the beat of the music.
//
// A tapping file that cannot be read still gets a result file (with 0), so
// that no result of an earlier run is taken for this one; the exit status
// is then 1.
#include <tinyxml.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The tap list as the kiosk writes it: decimal numbers, each followed by a
// blank. Reading stops at the first piece that is not a number.
std::vector<long> readTaps(const TiXmlElement* list) {
    std::vector<long> taps;
    const char* text = list ? list->GetText() : nullptr;
    if (!text) return taps;
    const char* p = text;
    for (;;) {
        char* end = nullptr;
        errno = 0;
        const long v = std::strtol(p, &end, 10);
        if (end == p || errno == ERANGE) break;
        taps.push_back(v);
        p = end;
    }
    return taps;
}

// Steadiness of one tap list with at least 3 taps, in 0..1.
double steadiness(std::vector<long> taps) {
    std::sort(taps.begin(), taps.end());
    std::vector<double> intervals;
    for (size_t i = 1; i < taps.size(); ++i)
        intervals.push_back(static_cast<double>(taps[i] - taps[i - 1]));
    std::vector<double> sorted = intervals;
    std::sort(sorted.begin(), sorted.end());
    const size_t n = sorted.size();
    const double median = n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    if (median <= 0) return 0;  // taps on top of each other: no pulse at all
    double deviation = 0;
    for (double d : intervals) deviation += std::fabs(d - median);
    deviation /= static_cast<double>(n) * median;
    return std::clamp(1.0 - deviation, 0.0, 1.0);
}

bool writeResult(const char* path, double overall) {
    FILE* out = std::fopen(path, "w");
    if (!out) return false;
    std::fprintf(out, "<results>\n    <OverallMean>%.6g</OverallMean>\n</results>\n", overall);
    return std::fclose(out) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <tapping file> <result file>\n", argv[0]);
        return 2;
    }
    TiXmlDocument doc;
    const TiXmlElement* root = doc.LoadFile(argv[1]) ? doc.FirstChildElement("tapping") : nullptr;

    double sum = 0;
    int songs = 0;
    if (root) {
        for (const TiXmlElement* song = root->FirstChildElement("song"); song;
             song = song->NextSiblingElement("song")) {
            double songSum = 0;
            int lists = 0;
            for (const char* name : {"transcription", "transcription2"}) {
                std::vector<long> taps = readTaps(song->FirstChildElement(name));
                if (taps.size() < 3) continue;
                songSum += steadiness(std::move(taps));
                ++lists;
            }
            if (lists > 0) {
                sum += songSum / lists;
                ++songs;
            }
        }
    }
    const double overall = songs > 0 ? sum / songs : 0.0;

    if (!writeResult(argv[2], overall)) {
        std::fprintf(stderr, "tap-analysis: cannot write %s\n", argv[2]);
        return 1;
    }
    if (!root) {
        std::fprintf(stderr, "tap-analysis: cannot read a tapping file from %s\n", argv[1]);
        return 1;
    }
    return 0;
}
