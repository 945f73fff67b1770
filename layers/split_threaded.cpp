// The three searches that share their feature columns among threads, in a
// file of its own so that only their plug-ins are compiled with the team of
// gateway/team.h. With one output the multi-output searches take the
// single-output scan: for o = 1 the sums over outputs are 0 + S_l^2 and
// 0 + (S - S_l)^2, the same doubles, so the results are the same bits.
#include "split_scan.h"

namespace layers {

gw::Status levelsplitpar(const Layer& in, const Splits& out) { return search<ColumnsShared, 1>(in, out); }

// A few small output counts get a scan of their own, with the loops over
// the outputs unrolled; the order of the additions is the same.
template <class V>
gw::Status by_outputs(const Layer& in, const Splits& out) {
    switch (in.o) {
        case 1: return search<V, 1>(in, out);
        case 2: return search<V, 2>(in, out);
        case 3: return search<V, 3>(in, out);
        case 4: return search<V, 4>(in, out);
        default: return search<V, 0>(in, out);
    }
}

gw::Status levelsplitmany(const Layer& in, const Splits& out) { return by_outputs<ColumnsShared>(in, out); }

gw::Status levelsplitmanycap(const Layer& in, const Splits& out) {
    return by_outputs<ColumnsSharedBalanced>(in, out);
}

}  // namespace layers
