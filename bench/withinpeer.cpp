// Bench-only peer of ballwithin: the same pairs from a k-d tree library's
// radius search, run twice on one thread (an index over the training points
// searched with every test point's cutoff, an index over the test points
// searched with every training point's cutoff) and the two lists merged
// without repeats: the whole job of one ballwithin call.
//
// Usage: withinpeer <folder> d n nt runs leaf
// Reads train.bin (n x d rows), test.bin (nt x d), cut.bin (n), testcut.bin
// (nt) from the folder, as the benchmark wrote them; writes peer.bin: the
// runs timings in ms (build + both searches + merge), then the pairs, one
// value i * n + p each (0-based test point i, training point p), ascending.
#include "nanoflann_cloud.h"
#include "timing.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using peer::Cloud;
using peer::Index;
using peer::read;

// Every point of `from` whose squared distance to point j of `query` is below
// cut[j], as the pair key(j, point).
template <class Key>
void pass(const Cloud& from, const Cloud& query, const std::vector<double>& cut, size_t leaf, Key key,
          std::vector<uint64_t>& out) {
    Index index(int(from.d), from, nanoflann::KDTreeSingleIndexAdaptorParams(leaf));  // builds the tree
    nanoflann::SearchParams params(32, 0, false);
    std::vector<std::pair<uint32_t, double>> found;
    for (size_t j = 0; j < query.n; ++j) {
        if (!(cut[j] > 0)) continue;
        found.clear();
        index.radiusSearch(query.p + j * query.d, cut[j], found, params);
        for (auto& f : found) out.push_back(key(j, f.first));
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 7) {
        std::fprintf(stderr, "usage: withinpeer folder d n nt runs leaf\n");
        return 1;
    }
    std::string dir = argv[1];
    size_t d = std::stoul(argv[2]), n = std::stoul(argv[3]), nt = std::stoul(argv[4]);
    int runs = std::stoi(argv[5]);
    size_t leaf = std::stoul(argv[6]);
    auto X = read(dir + "/train.bin", n * d), T = read(dir + "/test.bin", nt * d);
    auto cut = read(dir + "/cut.bin", n), testcut = read(dir + "/testcut.bin", nt);
    Cloud train{X.data(), n, d}, test{T.data(), nt, d};

    std::vector<double> ms;
    std::vector<uint64_t> pairs;
    for (int r = 0; r <= runs; ++r) {  // the first run warms up
        auto start = bench::Clock::now();
        pairs.clear();
        pass(
            train, test, testcut, leaf, [n](size_t i, uint32_t p) { return uint64_t(i) * n + p; }, pairs);
        pass(
            test, train, cut, leaf, [n](size_t p, uint32_t i) { return uint64_t(i) * n + p; }, pairs);
        std::sort(pairs.begin(), pairs.end());
        pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
        if (r > 0) ms.push_back(bench::ms_since(start));
    }
    FILE* f = std::fopen((dir + "/peer.bin").c_str(), "wb");
    std::fwrite(ms.data(), sizeof(double), ms.size(), f);
    std::vector<double> keys(pairs.begin(), pairs.end());
    std::fwrite(keys.data(), sizeof(double), keys.size(), f);
    std::fclose(f);
    return 0;
}
