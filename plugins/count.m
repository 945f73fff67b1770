% COUNT  Runs of adjacent columns with equal first entries, and their lengths.
%   [U, K] = COUNT(X) collapses every run of adjacent columns of X whose
%   first entries are equal into one column of U, a copy of the run's first
%   column, and gives the run's length in K. On a sorted row these are the
%   distinct values and how often each occurs:
%     count ([1 1 2 2 2 1])    U = [1 2 1], K = [2 3 1]
%   Only adjacent columns merge; the rows below the first decide nothing and
%   are those of the run's first column.
%
%   X   Q-by-N double (an N-d array is read as Q-by-(the rest)); only the
%       real part is read.
%   U   Q-by-R double, R the number of runs.
%   K   1-by-R double, whole numbers adding up to N.
%
%   Columns are compared by IEEE equality of their first entries: -0 and 0
%   are equal (the run keeps the first of them), and a column whose first
%   entry is NaN is a run of its own. N = 0 gives Q-by-0 and 1-by-0 results.
%   With no rows (Q = 0) there are no first entries to differ: all N >= 1
%   columns form one run, U is 0-by-1 and K = N. Both results are computed
%   whatever number is requested.
%
%   Refused, with these messages:
%     wrong argument count     "ONE input argument required."
%     more than 2 results      "Too many output arguments."
%     X not double             "Input array must be of type double."
%   then with messages that name the argument, by position and name, and
%   say what it is (class and size) or what it holds and where:
%     X sparse                 "argument 1 (X) is sparse double 1x2; it must
%                               be a full (not sparse) double array."
%     a size of 2^31 or more   "argument 1 (X) is double 2147483648x0; its
%                               rows and its columns ... must each number
%                               below 2^31."
%
%   See also: UNIQUE.

%!test
%! [U, K] = count ([1 1 2 2 2 1]);
%! assert (U, [1 2 1]); assert (K, [2 3 1]);
%!test
%! [U, K] = count ([1 1 2; 5 6 7]);
%! assert (U, [1 2; 5 7]); assert (K, [2 1]);
%!test
%! [U, K] = count ([NaN NaN -0 0 0]);
%! assert (U, [NaN NaN 0]); assert (K, [1 1 3]); assert (1 / U(3), -Inf);
%!test
%! [U, K] = count (zeros (3, 0));
%! assert (size (U), [3 0]); assert (size (K), [1 0]);
%! [U, K] = count (zeros (0, 4));
%! assert (size (U), [0 1]); assert (K, 4);
%!test
%! x = sort (randi (50, 1, 1000));
%! [U, K] = count (x);
%! [v, ~, j] = unique (x);
%! assert (U, v); assert (K, accumarray (j(:), 1)');
%!assert (count (reshape ([1 2 1 2 3 4], 2, 1, 3)), [1 3; 2 4])
%!assert (count ([4 4 5] + 2i), [4 5])
%!error <ONE input argument required.> count (1, 2)
%!error <Too many output arguments.> [a, b, c] = count (1)
%!error <Input array must be of type double.> count (int32 ([1 1]))
%!error <argument 1 \(X\) is sparse double 1x2; it must be a full \(not sparse\) double array\.> count (sparse ([1 1]))
