// The three searches that share their feature columns among OpenMP threads,
// in a file of its own so that only their plug-ins are compiled with and
// linked to OpenMP. With one output the multi-output searches take the
// single-output scan: for o = 1 the sums over outputs are 0 + S_l^2 and
// 0 + (S - S_l)^2, the same doubles, so the results are the same bits.
#include "split_scan.h"

namespace layers {

Status levelsplitpar(const Layer& in, const Splits& out) { return search<ColumnsShared, 1>(in, out); }

Status levelsplitmany(const Layer& in, const Splits& out) {
    return in.o == 1 ? search<ColumnsShared, 1>(in, out) : search<ColumnsShared, 0>(in, out);
}

Status levelsplitmanycap(const Layer& in, const Splits& out) {
    return in.o == 1 ? search<ColumnsSharedBalanced, 1>(in, out) : search<ColumnsSharedBalanced, 0>(in, out);
}

}  // namespace layers
