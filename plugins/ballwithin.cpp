// P = ballwithin(x, testx, trainingcutoffs, testcutoffs, pivots, radius,
// jumpindex, kids): every pair of a test point and a training point closer
// than the larger of their two cutoffs, as a 2 x (number of pairs) matrix
// that grows while the search runs.
#include "balltree_frame.h"
#include "within.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// The result's storage, grown by taking a larger block, copying the values
// written so far into it and giving the old one back; every growth prints a
// dot. It becomes the result in slot 1 only when the search is done, trimmed
// to the pairs found. Storage the host could not supply would end the call
// inside the host, with the kernel's storage still held: so a block is first
// asked of the C allocator and given back, and a block that cannot be had (or
// has more than 2^31 - 1 columns) is reported to the kernel instead.
class HostPairs final : public balltree::PairSink {
public:
    bool start(std::size_t columns, double*& data) override {
        if (!available(columns)) return false;
        data_ = gw::storage(2 * columns);
        columns_ = columns;
        data = data_;
        return true;
    }

    bool grow(std::size_t columns, std::size_t written, double*& data) override {
        mexPrintf(".");
        if (columns > columns_) {
            if (!available(columns)) return false;
            double* larger = gw::storage(2 * columns);
            if (written > 0) std::memcpy(larger, data_, written * sizeof(double));
            mxFree(data_);
            data_ = larger;
            columns_ = columns;
        }
        data = data_;
        return true;
    }

    // The storage written, or none before the search started.
    double* data() const { return data_; }

private:
    static bool available(std::size_t columns) {
        if (columns > std::size_t(INT_MAX)) return false;
        if (columns == 0) return true;
        void* probe = std::malloc(2 * columns * sizeof(double));
        std::free(probe);
        return probe != nullptr;
    }

    double* data_ = nullptr;
    std::size_t columns_ = 0;
};

}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    enum { X, TESTX, CUTOFFS, TESTCUTOFFS, PIVOTS, RADIUS, JUMPINDEX, KIDS, ARGS };
    enum { P, RESULTS = 3 };
    gw::require(nrhs == ARGS, msg::tree_inputs);
    gw::require(nlhs <= RESULTS, msg::too_many_outputs);
    gw::require(mxGetN(prhs[TESTCUTOFFS]) == mxGetN(prhs[TESTX]), msg::test_cutoffs);
    gw::require(mxGetN(prhs[CUTOFFS]) == mxGetN(prhs[X]), msg::training_cutoffs);

    // Ours: what the search reads must be there to read.
    const gw::Args in(prhs, names::ballwithin);
    gw::require(mxIsDouble(in[X]), msg::not_double);
    gw::require_full(in, X);
    for (int a : {TESTX, CUTOFFS, TESTCUTOFFS}) gw::require_full_double(in, a);
    gw::Matrix x = gw::matrix(in, X), testx = gw::matrix(in, TESTX);
    gw::require_rows(in, TESTX, X, x.rows);
    gw::Vector cutoffs = gw::vector(in, CUTOFFS), testcutoffs = gw::vector(in, TESTCUTOFFS);
    // The column counts agree; a cutoff array with no rows holds no values.
    if (cutoffs.size < x.cols) gw::refuse(in.arg(CUTOFFS), in[CUTOFFS], msg::cutoffs_rows);
    if (testcutoffs.size < testx.cols) gw::refuse(in.arg(TESTCUTOFFS), in[TESTCUTOFFS], msg::cutoffs_rows);
    balltree::Record t = tree_record(in, PIVOTS, x.rows, x.cols);

    HostPairs sink;
    std::size_t pairs = 0;
    gw::Interrupt interrupt(gw::host_interrupt());
    gw::Status s = balltree::within(x.data, x.rows, x.cols, cutoffs.data, t, testx.data, testx.cols, testcutoffs.data,
                                    sink, pairs, interrupt);
    gw::require_ok(s, tree_message);  // the host reclaims the storage of a failed search
    gw::hand_over(plhs, P, sink.data() ? sink.data() : gw::storage(0), 2, static_cast<int>(pairs));
    for (int r = P + 1; r < nlhs; ++r) plhs[r] = mxCreateDoubleMatrix(0, 0, mxREAL);  // only one is made
}
