#include "bothonly.h"

#include <algorithm>
#include <cassert>

#include "index.h"

namespace kernels {

void merge_steps(const double* l, int nl, const double* r, int nr, double* first, double* second, MergeState& m) {
    int i = m.i, j = m.j, a = m.first, b = m.second;
    while (i < nl && j < nr) {
        double x = l[i], y = r[j];
        // Outcomes as 0/1 integers, not branches: on data where they are
        // unpredictable a branch would mispredict about every other step.
        int equal = x == y, below = y > x;
        first[a] = x;
        second[b] = y;
        a += below;
        b += 1 - (equal | below);
        i += equal | below;
        j += 1 - below;
    }
    m.i = i;
    m.j = j;
    m.first = a;
    m.second = b;
}

void merge_rests(const double* l, int nl, const double* r, int nr, double* first, double* second, MergeState& m) {
    if (m.i < nl) {
        std::copy(l + m.i, l + nl, first + m.first);
        m.first += nl - m.i;
        m.i = nl;
    }
    if (m.j < nr) {
        std::copy(r + m.j, r + nr, second + m.second);
        m.second += nr - m.j;
        m.j = nr;
    }
}

MergeState bothonly(const double* a, int na, const double* b, int nb, double* u, double* w) {
    MergeState m;
    merge_steps(a, na, b, nb, u, w, m);
    merge_rests(a, na, b, nb, u, w, m);
    return m;
}

namespace {

// Positions are produced and merged in blocks: each block's exceeding
// positions are appended to T, then merged against S from where the last
// block left off. T is read back while it is still in cache, so the pass
// over P and Q is the only pass over memory.
constexpr int block = 512;

template <int count>
void exceeding(const double* p, int np, Exceeding* pairs) {
    MergeState m[count];
    for (int h0 = 0; h0 < np; h0 += block) {
        int h1 = std::min(np, h0 + block);
        for (int c = 0; c < count; ++c) {
            Exceeding& e = pairs[c];
            int nt = e.nt;
            // Every position is written, only an exceeding one is kept.
            for (int h = h0; h < h1; ++h) {
                e.t[nt] = gw::to_number(h);
                nt += e.q[h] > p[h];
            }
            e.nt = nt;
            merge_steps(e.s, e.ns, e.t, nt, e.g, e.n, m[c]);
        }
    }
    for (int c = 0; c < count; ++c) {
        Exceeding& e = pairs[c];
        merge_rests(e.s, e.ns, e.t, e.nt, e.g, e.n, m[c]);
        e.ng = m[c].first;
        e.nn = m[c].second;
    }
}

}  // namespace

void bothonlyidx(const double* p, int np, Exceeding* pairs, int count) {
    assert(count == 1 || count == 2);
    if (count == 1)
        exceeding<1>(p, np, pairs);
    else
        exceeding<2>(p, np, pairs);
}

}  // namespace kernels
