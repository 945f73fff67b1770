// The two searches that scan their feature columns in order on the calling
// thread.
#include "split_scan.h"

namespace layers {

gw::Status levelsplit(const Layer& in, const Splits& out) { return search<OneColumn, 1>(in, out); }

gw::Status levelsplitcols(const Layer& in, const Splits& out) { return search<ColumnsInOrder, 1>(in, out); }

}  // namespace layers
