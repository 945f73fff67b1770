% LOWESTSET  The k smallest values of every column, with their row numbers.
%   [V, R] = LOWESTSET(X, K) returns, for every column of the R-by-N matrix
%   X, its K smallest values in ascending order in the K-by-N matrix V, and
%   in R the row numbers of X at which they stand: V(P, T) = X(R(P, T), T).
%   Columns are independent; no column is sorted whole. Each row costs one
%   comparison with the current K-th candidate; a value below it is placed
%   by a scan of at most K slots.
%
%   X   R-by-N double, one list of values per column; only the real part is
%       read.
%   K   double; its first element is read and truncated toward zero (2.7
%       means 2). K may exceed R.
%   V   K-by-N double, each column ascending. Slots that received no value
%       hold Inf.
%   R   K-by-N double, 1-based row numbers; 0 where V holds no value.
%
%   Ties and NaN: a value is taken only if it is strictly smaller than the
%   current K-th candidate, so a value equal to it is passed over and among
%   equal values the earlier rows are taken first; within V a newly taken
%   value stands above the equal values already held, so equal values
%   appear with the later row first, and when a smaller value pushes the
%   last slot out, the earliest row of that value leaves. NaN and Inf are
%   never taken; -Inf is taken like any other value.
%     lowestset ([5; 3; 3], 2)     V = [3; 3], R = [3; 2]
%     lowestset ([3; 3; 1], 2)     V = [1; 3], R = [3; 2]
%     lowestset ([NaN; 2], 2)      V = [2; Inf], R = [2; 0]
%   With fewer than K values that can be taken (K > R, NaN, Inf), the rest
%   of the column holds Inf and 0. K = 0 gives 0-by-N results without
%   reading X; N = 0 gives K-by-0 results.
%
%   The Inf that fills V is asked from the host function inf once per call.
%   Both V and R are made whatever number of results is requested.
%
%   Refused, with these messages:
%     wrong argument count     "Two input arguments required."
%     more than 2 results      "Too many output arguments."
%     X not double             "Input array must be of type double."
%   then with messages that name the argument, by position and name, and
%   say what it is (class and size) or what it holds and where:
%     X sparse                 "argument 1 (X) is sparse double 3x3; it must
%                               be a full (not sparse) double array."
%     an R or N of 2^31 or more
%                              "argument 1 (X) is double 2147483648x0; its
%                               rows and its columns ... must each number
%                               below 2^31."
%     K not a full double, or empty
%                              "argument 2 (k) is int32 1x1; it must be a
%                               double number."
%     K NaN, or its whole part outside the 32-bit range (Inf, -Inf)
%                              "argument 2 (k) is NaN; it must be a number
%                               whose whole part fits a 32-bit integer (not
%                               NaN or infinite)."
%     K below 0 (whole part)   "argument 2 (k) is -1; it must not be
%                               negative."
%     K * N of 2^31 or more    "argument 2 (k) is 1073741824; k times the
%                               number of columns of X (4) must be below
%                               2^31: ..."
%     V and R together (2*K*N doubles, both made whatever was asked for)
%     larger than the machine's physical memory, here K = 9e8, N = 2
%                              "argument 2 (k) is 900000000; the k-by-n
%                               results would take 28.8 GB, more than this
%                               machine's memory (25.3 GB)."
%   and, should the host's function inf return no double number,
%                              "The host function inf returned int32 1x1; it
%                               must return a double number."
%   Complex X and K are accepted; their real parts are read.
%
%   See also: LOWESTSETPAR, SORT.

%!test
%! [V, R] = lowestset ([5 1 4 NaN; 3 1 1 2; 3 1 3 Inf; 9 7 2 -Inf], 2);
%! assert (V, [3 1 1 -Inf; 3 1 2 2]);
%! assert (R, [3 2 2 4; 2 1 4 2]);
%!test
%! [V, R] = lowestset ([3; 3; 1], 2);
%! assert (V, [1; 3]); assert (R, [3; 2]);
%!test
%! [V, R] = lowestset ([4; 1; 3; 2], 3.9);
%! assert (V, [1; 2; 3]); assert (R, [2; 4; 3]);
%!test
%! [V, R] = lowestset ([Inf NaN; 1 Inf], 3);
%! assert (V, [1 Inf; Inf Inf; Inf Inf]);
%! assert (R, [2 0; 0 0; 0 0]);
%!test
%! [V, R] = lowestset (zeros (3, 0), 2);
%! assert (size (V), [2 0]); assert (size (R), [2 0]);
%! [V, R] = lowestset (rand (4, 3), 0);
%! assert (size (V), [0 3]); assert (size (R), [0 3]);
%! [V, R] = lowestset (zeros (0, 2), 2);
%! assert (V, Inf (2, 2)); assert (R, zeros (2, 2));
%!test
%! X = randn (300, 40); X(randi (numel (X), 1, 50)) = NaN;
%! [V, R] = lowestset (X, 7);
%! [S, P] = sort (X);
%! assert (V, S(1:7, :));
%! assert (V, X(sub2ind (size (X), R, repmat (1:40, 7, 1))));
%!assert (lowestset ([2 1] + 5i, 1), [2 1])
%!assert (lowestset ([3; 1; 2], [2 9]), [1; 2])
%!test
%! % A user's function named inf is what the host calls for the fill value.
%! d = tempname (); mkdir (d);
%! f = fopen (fullfile (d, "inf.m"), "w"); fprintf (f, "function r = inf ()\n  r = {};\nend\n"); fclose (f);
%! warning ("off", "Octave:shadowed-function", "local");
%! addpath (d);
%! unwind_protect
%!   fail ("lowestset (1, 1)", "The host function inf returned cell 0x0; it must return a double number");
%! unwind_protect_cleanup
%!   rmpath (d); delete (fullfile (d, "inf.m")); rmdir (d);
%! end_unwind_protect
%! assert (lowestset ([2 1], 1), [2 1]);
%!error <Two input arguments required.> lowestset (1)
%!error <Too many output arguments.> [a, b, c] = lowestset (1, 1)
%!error <Input array must be of type double.> lowestset (single (1), 1)
%!error <argument 1 \(X\) is sparse double 1x1; it must be a full \(not sparse\) double array\.> lowestset (sparse (1), 1)
%!error <argument 2 \(k\) is int32 1x1; it must be a double number\.> lowestset (1, int32 (1))
%!error <argument 2 \(k\) is double 0x0; it must be a double number\.> lowestset (1, [])
%!error <argument 2 \(k\) is NaN; it must be a number whose whole part fits a 32-bit integer \(not NaN or infinite\)\.> lowestset (1, NaN)
%!error <argument 2 \(k\) is -1; it must not be negative\.> lowestset (1, -1)
%!error <argument 2 \(k\) is 1073741824; k times the number of columns of X \(4\) must be below 2\^31> lowestset (zeros (1, 4), 2^30)

%!demo
%! % The 3 nearest of 8 points to each of 4 others: the 3 smallest entries
%! % of every column of their distance table, and the rows they stand in.
%! X = rand (2, 8);
%! Q = rand (2, 4);
%! D = sqrt (sumsq (permute (X, [2 3 1]) - permute (Q, [3 2 1]), 3))   % 8-by-4
%! [V, R] = lowestset (D, 3)
