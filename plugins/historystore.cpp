// historystore(s, y, S, Y, any, lbfgs_end): writes s into column lbfgs_end of
// S and y into the same column of Y, in place; returns nothing.
#include "frame.h"
#include "pairloss.h"

#include <algorithm>

void mexFunction(int nlhs, mxArray*[], int nrhs, const mxArray* prhs[]) {
    enum { FIRST, SECOND, FIRST_HISTORY, SECOND_HISTORY, UNUSED, END, ARGS };
    gw::require(nrhs <= END || mxIsClass(prhs[END], "int32"), msg::lbfgs_end_int32);

    // Ours: everything the write relies on, checked before anything is written.
    gw::require(nrhs >= ARGS, msg::history_inputs);
    gw::require(nlhs == 0, msg::history_no_result);
    for (int k = FIRST; k <= SECOND_HISTORY; ++k) gw::require_dense_double(prhs[k], msg::history_not_double);
    // A host may hand a plug-in a copy of a complex array's real part: the
    // write would then be lost, and a complex vector would lose its
    // imaginary part in a real history.
    for (int k = FIRST; k <= SECOND_HISTORY; ++k) gw::require(!mxIsComplex(prhs[k]), msg::history_complex);
    const int r = gw::count32(mxGetDimensions(prhs[FIRST_HISTORY])[0]);
    gw::require(mxGetM(prhs[SECOND_HISTORY]) == mxGetM(prhs[FIRST_HISTORY]), msg::history_rows);
    if (r < 1) return;
    gw::require(mxGetNumberOfElements(prhs[FIRST]) >= size_t(r) && mxGetNumberOfElements(prhs[SECOND]) >= size_t(r),
                msg::history_vectors);
    const int q = gw::count32(std::min(mxGetN(prhs[FIRST_HISTORY]), mxGetN(prhs[SECOND_HISTORY])));
    int column = 0;
    gw::require(mxGetNumberOfElements(prhs[END]) >= 1 && gw::to_index(mxGetScalar(prhs[END]), q, column),
                msg::history_column);

    // The write goes straight into the host's storage of arguments 3 and 4:
    // every host variable sharing it sees the new column.
    objectives::historystore(mxGetPr(prhs[FIRST]), mxGetPr(prhs[SECOND]), mxGetPr(prhs[FIRST_HISTORY]),
                             mxGetPr(prhs[SECOND_HISTORY]), r, column);
}
