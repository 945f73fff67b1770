// marginloss with the impostor distances in four scalar sums instead of one
// vector of four sums: the benchmark compares the two forms, which must give
// the same bits.
#define MARGINLOSS_SCALAR_LANES
#include "../objectives/marginloss.cpp"
#include "../plugins/marginloss.cpp"
