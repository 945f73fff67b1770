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
    gw::require_dense_double(prhs[X], msg::not_double);
    for (int a : {TESTX, CUTOFFS, TESTCUTOFFS}) gw::require_dense_double(prhs[a], msg::cutoff_not_double);
    gw::Matrix x = gw::matrix(prhs[X]), testx = gw::matrix(prhs[TESTX]);
    gw::require(testx.rows == x.rows, msg::test_rows);
    gw::Vector cutoffs = gw::vector(prhs[CUTOFFS]), testcutoffs = gw::vector(prhs[TESTCUTOFFS]);
    gw::require(cutoffs.size >= x.cols && testcutoffs.size >= testx.cols, msg::cutoffs_short);
    balltree::Record t = tree_record(prhs + PIVOTS, x.rows, x.cols, msg::cutoff_not_double);

    HostPairs sink;
    std::size_t pairs = 0;
    gw::Status s = balltree::within(x.data, x.rows, x.cols, cutoffs.data, t, testx.data, testx.cols, testcutoffs.data,
                                    sink, pairs);
    gw::require_ok(s, tree_message);  // the host reclaims the storage of a failed search
    gw::hand_over(plhs, P, sink.data() ? sink.data() : gw::storage(0), 2, static_cast<int>(pairs));
    for (int r = P + 1; r < nlhs; ++r) plhs[r] = mxCreateDoubleMatrix(0, 0, mxREAL);  // only one is made
}
