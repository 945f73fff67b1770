/* The host array interface as the plug-ins see it when they run inside our
 * in-process host (tests, sanitizers, fuzzers). Under GNU Octave or MATLAB the
 * host's own mex.h takes this file's place; the plug-ins use nothing beyond
 * what both declare.
 *
 * Arrays are column-major. Sizes are size_t / mwSize; the plug-ins convert
 * them to 32-bit counts in one place (gateway/frame.h). */
#ifndef MEXHOST_MEX_H
#define MEXHOST_MEX_H

#include <stddef.h>
#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct mxArray_tag mxArray;
typedef size_t mwSize;
typedef size_t mwIndex;
typedef uint8_t mxLogical;
typedef char mxChar;

typedef enum {
    mxUNKNOWN_CLASS = 0,
    mxCELL_CLASS,
    mxSTRUCT_CLASS,
    mxLOGICAL_CLASS,
    mxCHAR_CLASS,
    mxVOID_CLASS,
    mxDOUBLE_CLASS,
    mxSINGLE_CLASS,
    mxINT8_CLASS,
    mxUINT8_CLASS,
    mxINT16_CLASS,
    mxUINT16_CLASS,
    mxINT32_CLASS,
    mxUINT32_CLASS,
    mxINT64_CLASS,
    mxUINT64_CLASS,
    mxFUNCTION_CLASS
} mxClassID;

typedef enum { mxREAL = 0, mxCOMPLEX = 1 } mxComplexity;

/* Entry point that every plug-in exports. */
void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

/* Data and sizes. */
double* mxGetPr(const mxArray* a);
double* mxGetPi(const mxArray* a);
void* mxGetData(const mxArray* a);
size_t mxGetM(const mxArray* a);
size_t mxGetN(const mxArray* a);
size_t mxGetNumberOfElements(const mxArray* a);
mwSize mxGetNumberOfDimensions(const mxArray* a);
const mwSize* mxGetDimensions(const mxArray* a);
void mxSetM(mxArray* a, mwSize m);
void mxSetN(mxArray* a, mwSize n);
/* The array takes over p, a block from mxMalloc or mxCalloc, as its real
 * data: the block is then the array's, freed with it. */
void mxSetPr(mxArray* a, double* p);
double mxGetScalar(const mxArray* a);
mxArray* mxGetCell(const mxArray* a, mwIndex i);
void mxSetCell(mxArray* a, mwIndex i, mxArray* value);

/* Classes. */
mxClassID mxGetClassID(const mxArray* a);
const char* mxGetClassName(const mxArray* a);
bool mxIsClass(const mxArray* a, const char* name);
bool mxIsDouble(const mxArray* a);
bool mxIsInt16(const mxArray* a);
bool mxIsInt32(const mxArray* a);
bool mxIsCell(const mxArray* a);
bool mxIsSparse(const mxArray* a);
bool mxIsComplex(const mxArray* a);

/* Creation and release. New numeric arrays are zero-filled. */
mxArray* mxCreateDoubleMatrix(mwSize m, mwSize n, mxComplexity complexity);
mxArray* mxCreateDoubleScalar(double value);
mxArray* mxCreateNumericMatrix(mwSize m, mwSize n, mxClassID cls, mxComplexity complexity);
mxArray* mxCreateString(const char* text);
mxArray* mxCreateSparse(mwSize m, mwSize n, mwSize nzmax, mxComplexity complexity);
void mxDestroyArray(mxArray* a);

/* Storage from the host's allocator, zero-filled (mxCalloc) or not
 * (mxMalloc): reclaimed when the call returns unless handed to an array with
 * mxSetPr; mxFree gives a block back before then. */
void* mxCalloc(size_t count, size_t size);
void* mxMalloc(size_t size);
void mxFree(void* p);


/* The error exit ends the call; control never returns to the plug-in. */
#if defined(__cplusplus)
[[noreturn]]
#endif
void mexErrMsgTxt(const char* text);
int mexPrintf(const char* format, ...);
int mexCallMATLAB(int nlhs, mxArray* plhs[], int nrhs, mxArray* prhs[], const char* name);

#ifdef __cplusplus
}
#endif

#endif
