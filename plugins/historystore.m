% HISTORYSTORE  Write two vectors into a column of two history matrices, in place.
%   HISTORYSTORE(S, Y, SH, YH, ANY, LBFGS_END) writes the first R elements
%   of S into column LBFGS_END of SH and those of Y into the same column of
%   YH, where R is the number of rows of SH: the step and gradient-change
%   history of a limited-memory quasi-Newton (L-BFGS) optimiser. It returns
%   nothing; ANY is required but not read.
%
%   IN PLACE: the write goes straight into the storage of the arrays passed
%   as SH and YH, without the copy that assignment would make. Every
%   variable that shares that storage sees the new column too: after
%   T = SH; HISTORYSTORE(S, Y, SH, YH, 0, K), T has changed as well, and so
%   has any copy the caller (or a function up the call stack) still holds.
%   The safe way to call it: pass variables that nothing else shares, made
%   as fresh arrays, e.g. SH = zeros (R, M); YH = zeros (R, M); and never
%   call it on a copy you want to keep (break sharing first, for example
%   with SH(1) = SH(1) after T = SH). Call it as a statement: asking for a
%   result is refused before anything is written.
%
%   Octave shares storage in more places than T = SH:
%     - A matrix written out in a function (H = [0 0; 0 0]) shares the
%       storage of that text: the write changes it, and the next call of
%       the function starts from the changed matrix. Make the history with
%       ZEROS (R, M) instead.
%     - Arrays that Octave keeps in another form reach the plug-in as a
%       copy, and the write is lost without a word: ranges (H = 1:4, or
%       any a:b:c), the diagonal matrices that EYE returns, and the like.
%       Complex arrays are copies too (of their real part): they are
%       refused.
%
%   S, Y       real doubles with at least R elements each, any shape. They
%              are not changed.
%   SH, YH     real R-by-Q doubles with the same number of rows; every
%              element outside the column is left as it was. They may be
%              the same array: each element of YH's column is written
%              before the same element of SH's, so the element of S is
%              what stays.
%   LBFGS_END  int32 scalar: the 1-based column to write, 1..Q (Q the
%              smaller column count of SH and YH).
%   With R = 0 nothing is written.
%
%   Refused, with these messages, before anything is written:
%     LBFGS_END not int32       "lbfgs_end must be int32"
%     fewer than six arguments  "Six input arguments required: two vectors,
%                                two history matrices, one more argument
%                                and lbfgs_end (got 5)."
%     a result asked for        "No result can be asked for (got 1): it
%                                writes into argument 3 (first history)
%                                and argument 4 (second history) in place
%                                and returns nothing."
%   then with messages that name the argument, by position and name (first
%   vector, second vector, first history, second history, any, lbfgs_end),
%   and say what it is (class and size) or what it holds:
%     S, Y, SH or YH not a full double array
%                               "argument 3 (first history) is single 2x3;
%                                it must be a full (not sparse) double
%                                array."
%     one of them complex       "argument 3 (first history) is complex
%                                double 3x2; it must be real: ..."
%     SH and YH differ in rows  "argument 4 (second history) is double 1x3;
%                                it must have as many rows as argument 3
%                                (first history): 2."
%     S or Y shorter than R     "argument 1 (first vector) is double 1x1; it
%                                must hold an element for every row of the
%                                history matrices: 2."
%     LBFGS_END outside 1..Q, or empty
%                               "argument 6 (lbfgs_end) is 4; it must name a
%                                column of both history matrices: at least 1
%                                and at most 3."
%
%   Runs on the calling thread.
%
%   See also: MARGINLOSS, WEIGHTEDPAIRSUM.

%!test
%! SH = zeros (3, 4); YH = -ones (3, 4);
%! historystore ([1 2 3], [4; 5; 6], SH, YH, [], int32 (1));
%! historystore ([7 8 9 10], [11 12 13], SH, YH, [], int32 (4));
%! assert (SH, [1 0 0 7; 2 0 0 8; 3 0 0 9]);
%! assert (YH, [4 -1 -1 11; 5 -1 -1 12; 6 -1 -1 13]);

%!test
%! % Every variable sharing the storage sees the write.
%! SH = zeros (2, 2); YH = zeros (2, 2); T = SH;
%! historystore ([1 2], [3 4], SH, YH, 0, int32 (2));
%! assert (T, [0 1; 0 2]);
%! % The safe way: break the sharing first; the copy keeps its contents.
%! T = SH; SH(1) = SH(1);
%! historystore ([5 6], [7 8], SH, YH, 0, int32 (1));
%! assert (T, [0 1; 0 2]); assert (SH, [5 1; 6 2]); assert (YH, [7 3; 8 4]);

%!test
%! % One array for both histories: the first vector stays.
%! H = zeros (2, 3);
%! historystore ([1 2], [3 4], H, H, 0, int32 (3));
%! assert (H, [0 0 1; 0 0 2]);

%!function r = first_of_literal ()
%!  H = [0 0; 0 0];
%!  r = H(1);
%!  historystore ([5 5], [6 6], H, H, 0, int32 (1));
%!endfunction

%!test
%! % A matrix written out in a function is changed for the next call.
%! assert (first_of_literal (), 0);
%! assert (first_of_literal (), 5);

%!test
%! % Ranges and EYE's diagonal matrices reach the plug-in as copies.
%! H = 1:3;
%! historystore (7, 8, H, H, 0, int32 (2));
%! assert (H, 1:3);
%! E = eye (2);
%! historystore ([1 2], [3 4], E, E, 0, int32 (2));
%! assert (full (E), eye (2));

%!test
%! % Complex: refused before anything is written, histories or vectors.
%! H = complex (zeros (3, 2), 1); Y = zeros (3, 2);
%! fail ("historystore ([1;2;3], [4;5;6], H, Y, [], int32 (1))", ...
%!       "argument 3 \\(first history\\) is complex double 3x2; it must be real");
%! fail ("historystore (complex ([1;2;3]), [4;5;6], Y, Y, [], int32 (1))", ...
%!       "argument 1 \\(first vector\\) is complex double 3x1; it must be real");
%! assert (Y, zeros (3, 2)); assert (H, complex (zeros (3, 2), 1));

%!test
%! % No rows: nothing written, whatever the column.
%! E = zeros (0, 2);
%! historystore (1, 2, E, E, 0, int32 (9));
%! assert (size (E), [0 2]);

%!test
%! % Refused calls write nothing.
%! SH = zeros (2, 2); YH = zeros (2, 2);
%! try, historystore ([1 2], [3 4], SH, YH, 0, 1); end
%! try, x = historystore ([1 2], [3 4], SH, YH, 0, int32 (1)); end
%! try, historystore ([1 2], [3 4], SH, YH, 0, int32 (3)); end
%! assert (SH, zeros (2)); assert (YH, zeros (2));

%!shared S, Y
%! S = zeros (2, 2); Y = zeros (2, 2);
%!error <lbfgs_end must be int32> historystore ([1 2], [3 4], S, Y, 0, 1)
%!error <lbfgs_end must be int32> historystore ([1 2], [3 4], S, Y, 0, int16 (1))
%!error <Six input arguments required: two vectors, two history matrices, one more argument and lbfgs_end \(got 5\)\.> historystore ([1 2], [3 4], S, Y, int32 (1))
%!error <No result can be asked for \(got 1\): it writes into argument 3 \(first history\) and argument 4 \(second history\) in place> x = historystore ([1 2], [3 4], S, Y, 0, int32 (1))
%!error <argument 1 \(first vector\) is single 1x2; it must be a full \(not sparse\) double array\.> historystore (single ([1 2]), [3 4], S, Y, 0, int32 (1))
%!error <argument 3 \(first history\) is sparse double 2x2; it must be a full \(not sparse\) double array\.> historystore ([1 2], [3 4], sparse (S), Y, 0, int32 (1))
%!error <argument 4 \(second history\) is double 1x2; it must have as many rows as argument 3 \(first history\): 2\.> historystore ([1 2], [3 4], S, Y(1, :), 0, int32 (1))
%!error <argument 1 \(first vector\) is double 1x1; it must hold an element for every row of the history matrices: 2\.> historystore (1, [3 4], S, Y, 0, int32 (1))
%!error <argument 6 \(lbfgs_end\) is 3; it must name a column of both history matrices: at least 1 and at most 2\.> historystore ([1 2], [3 4], S, Y, 0, int32 (3))
%!error <argument 6 \(lbfgs_end\) is int32 0x0; it must name a column of both history matrices> historystore ([1 2], [3 4], S, Y, 0, int32 ([]))
