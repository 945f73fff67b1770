// What the nanoflann peer programs share: the points as the benchmarks write
// them (count x d doubles, one point per row, as numpy lays out an n x d
// array), seen through the library's dataset interface, the index over them,
// and the reading of such a file.
#pragma once

#include <nanoflann.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace peer {

struct Cloud {
    const double* p;
    size_t n, d;
    size_t kdtree_get_point_count() const { return n; }
    double kdtree_get_pt(size_t i, size_t k) const { return p[i * d + k]; }
    template <class Box>
    bool kdtree_get_bbox(Box&) const {
        return false;
    }
};

// The constructor builds the tree.
using Index = nanoflann::KDTreeSingleIndexAdaptor<nanoflann::L2_Adaptor<double, Cloud>, Cloud, -1, uint32_t>;

// count doubles from a file, or the program ends with a message.
inline std::vector<double> read(const std::string& file, size_t count) {
    std::vector<double> v(count);
    FILE* f = std::fopen(file.c_str(), "rb");
    if (!f || std::fread(v.data(), sizeof(double), count, f) != count) {
        std::fprintf(stderr, "cannot read %s\n", file.c_str());
        std::exit(1);
    }
    std::fclose(f);
    return v;
}

}  // namespace peer
