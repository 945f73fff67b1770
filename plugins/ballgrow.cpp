// [order, pivots, radius, jumpindex, kids] = ballgrow(X, a): the ball tree over
// the columns of X with minimum leaf size a (record.h, grow.h).
#include "frame.h"
#include "grow.h"

#include <climits>
#include <cmath>
#include <initializer_list>

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    enum { X, A, ARGS };
    enum { ORDER, PIVOTS, RADIUS, JUMPINDEX, KIDS, RESULTS };
    gw::require(nrhs == ARGS, msg::tree_inputs);
    gw::require(nlhs == RESULTS, msg::five_outputs);

    gw::require_dense_double(prhs[X], msg::not_double);
    gw::require_dense_double(prhs[A], msg::leaf_size);
    gw::require(mxGetNumberOfElements(prhs[A]) > 0, msg::leaf_size);
    // a truncated toward zero; beyond the 32-bit range it saturates.
    double av = std::trunc(mxGetPr(prhs[A])[0]);
    gw::require(!std::isnan(av), msg::leaf_size);
    int a = balltree::grow_leaf_size(av >= INT_MAX ? INT_MAX : av <= INT_MIN ? INT_MIN : int(av));

    gw::Matrix x = gw::matrix(prhs[X]);
    int d = x.rows, n = x.cols;
    int room = gw::count32(size_t(balltree::grow_room(n, a)));

    double* order = gw::result(nlhs, plhs, ORDER, 1, n);
    double* pivots = gw::result(nlhs, plhs, PIVOTS, d, room);
    double* radius = gw::result(nlhs, plhs, RADIUS, 1, room);
    double* jumpindex = gw::result(nlhs, plhs, JUMPINDEX, 2, room);
    double* kids = gw::result(nlhs, plhs, KIDS, 2, room);

    // Working storage from the host's allocator, freed here on every way out;
    // the host would reclaim it too.
    auto take = [](size_t count, size_t size) { return mxCalloc(count + 1, size); };
    balltree::GrowScratch s{static_cast<double*>(take(size_t(d) * n, sizeof(double))),
                            static_cast<int*>(take(n, sizeof(int))),
                            static_cast<int*>(take(n, sizeof(int))),
                            static_cast<double*>(take(n, sizeof(double))),
                            static_cast<double*>(take(d, sizeof(double))),
                            static_cast<int*>(take(3 * size_t(room), sizeof(int)))};
    int m;
    balltree::GrowStatus status = balltree::grow(x.data, d, n, a, room, s, order, pivots, radius, jumpindex, kids, m);
    for (void* p : {(void*)s.points, (void*)s.order, (void*)s.spare, (void*)s.projection, (void*)s.direction,
                    (void*)s.stack})
        mxFree(p);
    gw::require(status != balltree::GrowStatus::empty_child, msg::empty_subtree);
    gw::require(status == balltree::GrowStatus::ok, msg::node_room);

    for (int slot : {RADIUS, JUMPINDEX, PIVOTS, KIDS}) gw::trim(nlhs, plhs, slot, m);
}
