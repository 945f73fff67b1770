// historystore(s, y, S, Y, any, lbfgs_end): writes s into column lbfgs_end of
// S and y into the same column of Y, in place; returns nothing.
#include "frame.h"
#include "pairloss.h"

#include <algorithm>

void mexFunction(int nlhs, mxArray*[], int nrhs, const mxArray* prhs[]) {
    enum { FIRST, SECOND, FIRST_HISTORY, SECOND_HISTORY, UNUSED, END, ARGS };
    gw::require(nrhs <= END || mxIsClass(prhs[END], "int32"), msg::lbfgs_end_int32);

    // Ours: everything the write relies on, checked before anything is written.
    if (nrhs < ARGS) gw::refuse_text(msg::history_inputs, nrhs);
    if (nlhs != 0) gw::refuse_text(msg::history_no_result, nlhs);
    const gw::Args in(prhs, names::historystore);
    for (int k = FIRST; k <= SECOND_HISTORY; ++k) gw::require_full_double(in, k);
    // A host may hand a plug-in a copy of a complex array's real part: the
    // write would then be lost, and a complex vector would lose its
    // imaginary part in a real history.
    for (int k = FIRST; k <= SECOND_HISTORY; ++k)
        if (mxIsComplex(in[k])) gw::refuse(in.arg(k), in[k], "%s", msg::history_complex);
    const size_t rows = mxGetM(in[FIRST_HISTORY]);
    gw::require_rows(in, SECOND_HISTORY, FIRST_HISTORY, rows);
    if (rows == 0) return;
    const gw::Matrix first = gw::matrix(in, FIRST_HISTORY), second = gw::matrix(in, SECOND_HISTORY);
    const int r = first.rows;
    for (int k : {FIRST, SECOND})
        if (mxGetNumberOfElements(in[k]) < size_t(r)) gw::refuse(in.arg(k), in[k], msg::history_vectors, r);
    const int q = std::min(first.cols, second.cols);
    int column = 0;
    if (mxGetNumberOfElements(in[END]) == 0) gw::refuse(in.arg(END), in[END], msg::history_column, q);
    if (!gw::to_index(mxGetScalar(in[END]), q, column)) gw::refuse_at(in.arg(END), in[END], 0, msg::history_column, q);

    // The write goes straight into the host's storage of arguments 3 and 4:
    // every host variable sharing it sees the new column.
    objectives::historystore(mxGetPr(in[FIRST]), mxGetPr(in[SECOND]), mxGetPr(in[FIRST_HISTORY]),
                             mxGetPr(in[SECOND_HISTORY]), r, column);
}
