// How long the users of a damaged users.xml take to read back (salvageUsers),
// the step that stands between a kiosk's start and its first frame when the
// user table cannot be read whole.
//
//   build-*/bench/bench_salvage_users [--benchmark_filter=...]
//
// Hostile/MB: "<user " over and over, one "</user>" at the end, 1, 3 and 10
// MB: every opening is a candidate that never closes, the case that makes a
// careless search look at the rest of the file once per opening. Cut/users:
// a table of that many users as the kiosk writes it, cut in the middle, so
// the first half comes back. Both should grow linearly with the size.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "benchUsers.h"
#include "dataFiles.h"
#include "usersWriter.h"

namespace {

std::string hostile(size_t megabytes) {
    const std::string opening = "<user ";
    std::string bytes;
    bytes.reserve(megabytes * 1000000 + 8);
    while (bytes.size() < megabytes * 1000000) bytes += opening;
    return bytes + "</user>";
}

std::string cutInTheMiddle(int users) {
    std::vector<int> ids;
    std::vector<std::string> names, fullNames, dates;
    for (int i = 0; i < users; ++i) {
        ids.push_back(i);
        names.push_back(benchUserId(i));
        fullNames.push_back("participant number " + std::to_string(i));
        dates.push_back("2014-03-07-09-05-02-046");
    }
    const std::string whole = usersWriter::print(ids, names, fullNames, dates, users, users - 1);
    return whole.substr(0, whole.size() / 2);
}

void salvage(benchmark::State& state, const std::string& bytes, size_t expectedUsers) {
    size_t found = 0;
    for (auto _ : state) {
        const salvagedUsers back = salvageUsers(bytes);
        found = back.users.size();
        benchmark::DoNotOptimize(found);
    }
    if (found != expectedUsers) {
        state.SkipWithError("the salvage did not read back the whole users it should");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
    state.counters["MB"] = static_cast<double>(bytes.size()) / 1e6;
    state.counters["users"] = static_cast<double>(found);
}

void Hostile(benchmark::State& state) {
    salvage(state, hostile(static_cast<size_t>(state.range(0))), 0);
}

void Cut(benchmark::State& state) {
    const int users = static_cast<int>(state.range(0));
    const std::string bytes = cutInTheMiddle(users);
    // The cut falls inside an entry or between two: every entry before it.
    size_t whole = 0;
    for (size_t at = bytes.find("</user>"); at != std::string::npos;
         at = bytes.find("</user>", at + 1))
        ++whole;
    salvage(state, bytes, whole);
}

}  // namespace

BENCHMARK(Hostile)->Arg(1)->Arg(3)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(Cut)->Arg(100000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
