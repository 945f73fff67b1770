// The in-process host's own checks of storage handed to results, and of
// where its pending-interrupt query is asked from: every mistake that a real
// host would let pass (and that would corrupt its heap, lose storage, show
// the user whatever memory held, or call the host from a worker thread) is a
// fault.
#include "support.h"

using namespace mexhost;

TEST(HostHandover, SoundHandoverReturnsTheTrimmedResult) {
    Outcome o = call("hostmisuse", 1, scalar(0));
    expect_ok(o);
    expect_bits(o.results[0].get(), 1, {0, 1, 2}, "result");
}

TEST(HostHandover, EveryMisuseIsAFault) {
    const struct {
        int c;
        const char* fault;
    } cases[] = {
        {1, "mxSetPr with storage that no live mxMalloc or mxCalloc block starts at"},
        {2, "mxSetPr with storage that no live mxMalloc or mxCalloc block starts at"},
        {3, "mxSetPr with storage that no live mxMalloc or mxCalloc block starts at"},
        {4, "mxSetPr with storage already handed to another array"},
        {5, "mxFree of storage handed to an array with mxSetPr"},
        {6, "mxSetPr on an array that holds storage of its own"},
        {7, "mxSetN past the end of the storage handed over with mxSetPr"},
        {8, "mxSetM past the end of the storage handed over with mxSetPr"},
        {9, "result 1: element 3 was never written"},
        {10, "mxFree of storage that no live mxMalloc or mxCalloc block starts at"},
        {11, "mxSetPr on an argument of the call"},
        {12, "utIsInterruptPending asked from a thread other than the calling thread"},
    };
    for (const auto& k : cases) {
        Outcome o = call("hostmisuse", 1, scalar(k.c));
        EXPECT_NE(o.fault.find(k.fault), std::string::npos) << "case " << k.c << ": fault \"" << o.fault << "\"";
        EXPECT_FALSE(o.failed) << "case " << k.c;
        EXPECT_EQ(o.results[0].get(), nullptr) << "case " << k.c << " returned a result";
    }
}
