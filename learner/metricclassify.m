function [predicted, votes, neighbours] = metricclassify (L, X, labels, Xnew, k)
  % METRICCLASSIFY  Classify new points by their nearest neighbours in a learned metric.
  %   PREDICTED = METRICCLASSIFY (L, X, LABELS, XNEW) gives every column of
  %   XNEW the class that its 3 nearest training points (columns of X, with
  %   LABELS) vote for, the distances taken between the columns of L*X and
  %   L*XNEW. L is the map METRICLEARN returns (P-by-D, P at most D; the
  %   D-by-D identity for the Euclidean metric); X is D-by-N and XNEW D-by-M,
  %   one point per column; LABELS has N entries: numbers, logicals,
  %   characters (one per point, or one row per point) or a cell array of
  %   strings. PREDICTED holds M labels of the same kind as LABELS (a row;
  %   a cell array of strings, or a char matrix of one row per point, for
  %   string labels).
  %   METRICCLASSIFY (L, X, LABELS, XNEW, K) takes the K nearest (K from 1
  %   to N).
  %   [PREDICTED, VOTES, NEIGHBOURS] = METRICCLASSIFY (...) also gives the
  %   votes, C-by-M (row c: the neighbours of class c, the classes in sorted
  %   order), and the neighbours, K-by-M column numbers of X, nearest first.
  %
  %   The vote: the class most of the K neighbours hold; a tie between
  %   classes goes to the tied class of the nearest neighbour among them
  %   (the rule of LOOKNN). The neighbours come from one ball tree over the
  %   mapped training points (BALLGROW) searched by BALLNEARPAR. Among
  %   training points at exactly equal distances, which are taken (and so a
  %   tied vote) may differ from call to call, since each tree is built
  %   from the C library's generator.
  %
  %   See also: METRICLEARN, LOOKNN, BALLGROW, BALLNEARPAR.
  if (nargin < 4 || nargin > 5)
    print_usage ();
  end
  if (nargin < 5)
    k = 3;
  end
  who = "metricclassify";
  if (! (isnumeric (L) || islogical (L)) || ! isreal (L) || ! ismatrix (L) || isempty (L) || ! all (isfinite (L(:))))
    error ("%s: L must be a real, finite, non-empty matrix (the map METRICLEARN returns)", who);
  end
  X = check_points (who, "X", X);
  Xnew = check_points (who, "XNEW", Xnew);
  [d, n] = size (X);
  if (columns (L) != d)
    error ("%s: L has %d columns but the points of X have %d coordinates; L must be P-by-%d", who, columns (L), d, d);
  end
  if (rows (Xnew) != d)
    if (columns (Xnew) == d)
      error ("%s: XNEW has %d rows but X has %d; pass one new point per column (XNEW')", who, rows (Xnew), d);
    end
    error ("%s: XNEW has %d rows but X has %d; new points need the coordinates of the training points", ...
           who, rows (Xnew), d);
  end
  [y, names, classes] = label_numbers (who, labels);
  if (numel (y) != n)
    error ("%s: X has %d columns (points) but LABELS has %d entries; give one label per training point", ...
           who, n, numel (y));
  end
  if (! (isscalar (k) && isnumeric (k) && isreal (k) && k == fix (k) && k >= 1 && k <= n))
    error ("%s: K must be a whole number from 1 to %d (the training points)", who, n);
  end
  k = full (double (k));
  % The map and the points each scaled by a power of two: the same
  % neighbours, with no overflow or underflow in the distances.
  L = power_scale (full (double (L)));
  [X, Xnew] = power_scale (X, Xnew);
  Z = L * X;
  [order, pivots, radius, jumpindex, kids] = ballgrow (Z, 15);
  neighbours = order(ballnearpar (Z(:, order), L * Xnew, k, pivots, radius, jumpindex, kids));
  neighbours = reshape (neighbours, k, []);   % (one new point: still a column)
  [vote, votes] = majority (reshape (y(neighbours), size (neighbours)), numel (names));
  if (ischar (labels) && rows (labels) > 1)
    predicted = char (classes(vote));         % one row per point, as given
  else
    predicted = reshape (classes(vote), 1, []);
  end
end

%!function I = brute (Z, Znew, k)
%!  % The K nearest columns of Z of every column of Znew, by sorting all
%!  % distances (ties: the lower column number first).
%!  [~, I] = sort (sumsq (Z, 1)' - 2 * Z' * Znew, 1);
%!  I = I(1:k, :);
%!endfunction

%!test
%! % Against brute force on random data, in a learned-looking metric of
%! % fewer dimensions; string labels come back as strings.
%! rand ("seed", 3);
%! X = rand (4, 300);  Xnew = rand (4, 120);  y = randi (3, 1, 300);
%! L = [1 2 0 0.5; 0 1 -1 0.2];
%! [p, v, I] = metricclassify (L, X, y, Xnew, 5);
%! assert (I, brute (L * X, L * Xnew, 5));
%! assert (v, [sum(y(I) == 1, 1); sum(y(I) == 2, 1); sum(y(I) == 3, 1)]);
%! for j = 1:120
%!   top = find (v(:, j) == max (v(:, j)));
%!   first = y(I(find (ismember (y(I(:, j)), top), 1), j));
%!   assert (p(j), first);
%! end
%! names = {"ox", "emu", "yak"};
%! assert (metricclassify (L, X, names(y), Xnew, 5), names(p));

%!test
%! % One new point; a tied vote goes to the nearest neighbour's class.
%! X = [0 1 3 10];
%! assert (metricclassify (1, X, [1 2 3 3], 0.4, 2), 1);
%! assert (metricclassify (1, X, [1 2 3 3], 0.6, 2), 2);
%! [p, v, I] = metricclassify (1, X, [7 8 9 9], 9, 3);
%! assert ({p, v, I}, {9, [0; 1; 2], [4; 3; 2]});

%!test
%! % Values so large that their squared distances overflow, or so small
%! % that they underflow, and a map scaled alike: the same neighbours as
%! % at unit scale. K of any numeric class, sparse too.
%! rand ("seed", 4);
%! X = rand (3, 40);  Xnew = rand (3, 15);  y = repmat (1:4, 1, 10);  L = [1 -2 0; 0.5 1 3];
%! [p, v, I] = metricclassify (L, X, y, Xnew);
%! for s = [1e200, 1e-200, 1e-320]
%!   assert (nthargout (1:3, @metricclassify, L, s * X, y, s * Xnew), {p, v, I});
%!   assert (nthargout (1:3, @metricclassify, s * L, X, y, Xnew), {p, v, I});
%! end
%! assert (nthargout (1:3, @metricclassify, 1e300 * L, 1e300 * X, y, 1e300 * Xnew), {p, v, I});
%! assert (nthargout (1:3, @metricclassify, L, X, y, Xnew, sparse (3)), {p, v, I});
%! assert (nthargout (1:3, @metricclassify, L, X, y, Xnew, int8 (3)), {p, v, I});

%!shared X, y
%! X = rand (3, 20);  y = repmat (1:2, 1, 10);
%!error <L must be a real, finite, non-empty matrix> metricclassify ([1 NaN 0], X, y, X)
%!error <L must be a real, finite, non-empty matrix> metricclassify ({1}, X, y, X)
%!error <L has 2 columns but the points of X have 3 coordinates> metricclassify (eye (2), X, y, X)
%!error <X must be a real, non-empty numeric matrix> metricclassify (eye (3), X + 1i, y, X)
%!error <XNEW holds NaN or Inf \(the first at row 2, column 1\)> metricclassify (eye (3), X, y, [0; NaN; 0])
%!error <XNEW has 5 rows but X has 3; pass one new point per column> metricclassify (eye (3), X, y, rand (5, 3))
%!error <XNEW has 4 rows but X has 3; new points need> metricclassify (eye (3), X, y, rand (4, 2))
%!error <X has 20 columns \(points\) but LABELS has 19 entries> metricclassify (eye (3), X, y(2:end), X)
%!error <LABELS hold NaN at point 1> metricclassify (eye (3), X, [NaN, y(2:end)], X)
%!error <LABELS are complex> metricclassify (eye (3), X, y + 1i, X)
%!error <K must be a whole number from 1 to 20> metricclassify (eye (3), X, y, X, 21)
%!error <K must be a whole number from 1 to 20> metricclassify (eye (3), X, y, X, 2.5)
%!error <Invalid call> metricclassify (eye (3), X, y)
