// A plug-in for the host's own tests, never shipped: hostmisuse(c) hands
// storage over to a result in way c, case 0 the sound way and every other one
// a mistake that a real host would not see and that the in-process host must
// report as a fault.
#include "mex.h"

#include <thread>

// MATLAB's pending-interrupt query, which the in-process host offers.
extern "C" bool utIsInterruptPending(void);

namespace {

mxArray* empty() { return mxCreateDoubleMatrix(0, 0, mxREAL); }

double* block(size_t count) { return static_cast<double*>(mxMalloc(count * sizeof(double))); }

// A 1 x n result in slot 0 made from p, the way the frame makes one.
void hand_over(mxArray* plhs[], double* p, size_t n) {
    plhs[0] = empty();
    mxSetPr(plhs[0], p);
    mxSetM(plhs[0], 1);
    mxSetN(plhs[0], n);
}

double not_from_the_host[4];

}  // namespace

void mexFunction(int, mxArray* plhs[], int, const mxArray* prhs[]) {
    double* p = block(4);
    for (int i = 0; i < 4; ++i) p[i] = i;
    switch (static_cast<int>(mxGetScalar(prhs[0]))) {
        case 0:  // sound: written in full, trimmed to three
            hand_over(plhs, p, 4);
            mxSetN(plhs[0], 3);
            break;
        case 1:  // storage of the plug-in's own
            hand_over(plhs, not_from_the_host, 4);
            break;
        case 2:  // a pointer inside a block
            hand_over(plhs, p + 1, 3);
            break;
        case 3:  // storage given back before the handover
            mxFree(p);
            hand_over(plhs, p, 4);
            break;
        case 4:  // one block handed to two arrays
            hand_over(plhs, p, 4);
            mxSetPr(empty(), p);
            break;
        case 5:  // a result whose data were freed
            hand_over(plhs, p, 4);
            mxFree(mxGetPr(plhs[0]));
            break;
        case 6:  // the array's own storage lost to the handover
            plhs[0] = mxCreateDoubleMatrix(1, 4, mxREAL);
            mxSetPr(plhs[0], p);
            break;
        case 7:  // grown past the storage handed over
            hand_over(plhs, p, 4);
            mxSetN(plhs[0], 5);
            break;
        case 8:  // more rows than the storage handed over holds
            hand_over(plhs, p, 4);
            mxSetM(plhs[0], 2);
            break;
        case 9: {  // an element never written
            double* q = block(4);
            q[0] = q[1] = q[3] = 1;
            hand_over(plhs, q, 4);
            break;
        }
        case 10:  // storage freed twice
            mxFree(p);
            mxFree(p);
            break;
        case 11:  // storage handed to an argument
            mxSetPr(const_cast<mxArray*>(prhs[0]), p);
            break;
        case 12: {  // the host asked from another thread than the calling one
            hand_over(plhs, p, 4);
            std::thread other([] { utIsInterruptPending(); });
            other.join();
            break;
        }
        default:
            mexErrMsgTxt("no such case");
    }
}
