// Bench-only peer of ballgrow + ballnear / ballnearpar: the k nearest
// training points of every test point from a k-d tree library, in two modes.
// One thread: build the index, then query every test point in order. All
// cores: the same serial build, then the test points shared among an OpenMP
// team in static contiguous blocks, as many threads as ballnearpar's team
// asks for (gw::team_size: OMP_NUM_THREADS, else one thread per processor)
// and never more threads than test points.
//
// Usage: knnpeer <folder> d n nt k runs leaf
// Reads train.bin (n x d rows) and test.bin (nt x d) from the folder, as the
// benchmark wrote them; writes peer.bin: the team size, then for each mode
// (one thread, then all cores) `runs` rows of three timings in ms (build,
// query, build + query), then the neighbours, k per test point nearest
// first, as 0-based training rows. The two modes must find the same
// neighbours in the same order, or the program fails.
#include "nanoflann_cloud.h"
#include "team.h"
#include "timing.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using bench::Clock;
using bench::ms_since;

// The k nearest of test points [j0, j1) into rows j0.. of idx (nt x k).
void query(const peer::Index& index, const peer::Cloud& test, size_t k, size_t j0, size_t j1, uint32_t* idx) {
    std::vector<double> dist(k);
    for (size_t j = j0; j < j1; ++j) index.knnSearch(test.p + j * test.d, k, idx + j * k, dist.data());
}

// `runs` timed runs after one warm-up of the build and the query of one
// mode, appended to ms as rows (build, query, both); the neighbours in idx.
void timed(const peer::Cloud& train, const peer::Cloud& test, size_t k, size_t leaf, int runs, bool threaded,
           std::vector<uint32_t>& idx, std::vector<double>& ms) {
    const long long nt = (long long)test.n;
    for (int r = 0; r <= runs; ++r) {
        auto start = Clock::now();
        auto index =
            std::make_unique<peer::Index>(int(train.d), train, nanoflann::KDTreeSingleIndexAdaptorParams(leaf));
        double build = ms_since(start);
        start = Clock::now();
        if (!threaded) {
            query(*index, test, k, 0, test.n, idx.data());
        } else {
            // One contiguous block of test points per thread, each with its
            // own scratch, as ballnearpar deals them.
            const int team = gw::team_size(nt);
#pragma omp parallel for schedule(static) num_threads(team)
            for (int b = 0; b < team; ++b)
                query(*index, test, k, size_t(nt * b / team), size_t(nt * (b + 1) / team), idx.data());
        }
        double search = ms_since(start);
        if (r > 0) ms.insert(ms.end(), {build, search, build + search});
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 8) {
        std::fprintf(stderr, "usage: knnpeer folder d n nt k runs leaf\n");
        return 1;
    }
    std::string dir = argv[1];
    size_t d = std::stoul(argv[2]), n = std::stoul(argv[3]), nt = std::stoul(argv[4]), k = std::stoul(argv[5]);
    int runs = std::stoi(argv[6]);
    size_t leaf = std::stoul(argv[7]);
    if (k < 1 || k > n) {
        std::fprintf(stderr, "knnpeer: k must be 1 .. n\n");
        return 1;
    }
    auto X = peer::read(dir + "/train.bin", n * d), T = peer::read(dir + "/test.bin", nt * d);
    peer::Cloud train{X.data(), n, d}, test{T.data(), nt, d};

    // One thread first: after a threaded loop the team's threads spin for a
    // while, which would slow the serial loop that follows.
    std::vector<double> ms{double(gw::team_size((long long)nt))};
    std::vector<uint32_t> serial(nt * k), shared(nt * k);
    timed(train, test, k, leaf, runs, false, serial, ms);
    timed(train, test, k, leaf, runs, true, shared, ms);
    if (serial != shared) {
        std::fprintf(stderr,
                     "knnpeer: the threaded query found other neighbours "
                     "than the serial one\n");
        return 1;
    }

    FILE* f = std::fopen((dir + "/peer.bin").c_str(), "wb");
    std::vector<double> rows(serial.begin(), serial.end());
    if (!f || std::fwrite(ms.data(), sizeof(double), ms.size(), f) != ms.size() ||
        std::fwrite(rows.data(), sizeof(double), rows.size(), f) != rows.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "cannot write %s/peer.bin\n", dir.c_str());
        return 1;
    }
    return 0;
}
