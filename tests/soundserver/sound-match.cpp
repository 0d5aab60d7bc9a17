// sound-match: how well a recording holds a song. Finds where the song's
// first seconds lie in the recording (both files at the same rate, mixed to
// mono) and prints their normalised correlation there:
//   correlation 0.9981 at 1234.5 ms
// Exit status 2 when a file cannot be read. For the tests that record a
// sound server's output while the kiosk plays.
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

bool readMono(const char* path, std::vector<double>* out, int* rate) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path, SFM_READ, &info);
    if (!f) {
        std::fprintf(stderr, "sound-match: cannot read %s: %s\n", path, sf_strerror(nullptr));
        return false;
    }
    std::vector<float> frame(static_cast<size_t>(info.channels));
    std::vector<float> block(static_cast<size_t>(info.channels) * 4096);
    for (;;) {
        const sf_count_t got = sf_readf_float(f, block.data(), 4096);
        for (sf_count_t i = 0; i < got; ++i) {
            double sum = 0;
            for (int c = 0; c < info.channels; ++c) sum += block[i * info.channels + c];
            out->push_back(sum / info.channels);
        }
        if (got < 4096) break;
    }
    sf_close(f);
    *rate = info.samplerate;
    return !out->empty();
}

// Normalised correlation of a[0, n) with b[lag, lag + n).
double correlation(const std::vector<double>& a, const std::vector<double>& b, long lag, long n,
                   long step) {
    double ab = 0, aa = 0, bb = 0;
    for (long i = 0; i < n; i += step) {
        const double x = a[i];
        const double y = b[lag + i];
        ab += x * y;
        aa += x * x;
        bb += y * y;
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: sound-match <song> <recording>\n");
        return 2;
    }
    std::vector<double> song, rec;
    int songRate = 0, recRate = 0;
    if (!readMono(argv[1], &song, &songRate) || !readMono(argv[2], &rec, &recRate)) return 2;
    if (songRate != recRate) {
        std::fprintf(stderr, "sound-match: rates differ (%d, %d)\n", songRate, recRate);
        return 2;
    }
    // The song's first two seconds against every place in the recording:
    // first both averaged over blocks of 16 samples (low-passed, so a place
    // between two blocks still matches), then sample by sample around the
    // best block.
    const long n = std::min<long>(2L * songRate, static_cast<long>(song.size()));
    const long last = static_cast<long>(rec.size()) - n;
    if (last < 0) {
        std::printf("correlation 0 at 0 ms (recording shorter than %ld samples)\n", n);
        return 0;
    }
    const long block = 16;
    auto reduce = [&](const std::vector<double>& in) {
        std::vector<double> out(in.size() / block);
        for (size_t i = 0; i < out.size(); ++i) {
            double sum = 0;
            for (long k = 0; k < block; ++k) sum += in[i * block + k];
            out[i] = sum / block;
        }
        return out;
    };
    const std::vector<double> songBlocks = reduce(song), recBlocks = reduce(rec);
    const long nBlocks = n / block;
    long best = 0;
    double bestValue = -2;
    for (long lag = 0; lag + nBlocks <= static_cast<long>(recBlocks.size()); ++lag) {
        const double c = correlation(songBlocks, recBlocks, lag, nBlocks, 1);
        if (c > bestValue) {
            bestValue = c;
            best = lag * block;
        }
    }
    const long from = std::max(0L, best - 2 * block), to = std::min(last, best + 2 * block);
    bestValue = -2;
    for (long lag = from; lag <= to; ++lag) {
        const double c = correlation(song, rec, lag, n, 1);
        if (c > bestValue) {
            bestValue = c;
            best = lag;
        }
    }
    std::printf("correlation %.4f at %.1f ms\n", bestValue, 1000.0 * best / songRate);
    return 0;
}
