function [X, y, names, opt] = check_arguments (who, X, labels, args)
  % Every argument checked before any work; LABELS become class numbers
  % 1..C (NAMES the classes, in sorted order).
  if (! (isnumeric (X) || islogical (X)) || ! isreal (X) || ndims (X) != 2 || isempty (X))
    error ("%s: X must be a real, non-empty numeric matrix with one point per column", who);
  end
  X = full (double (X));
  [d, n] = size (X);
  [y, names] = label_numbers (who, labels);
  if (numel (y) != n)
    if (numel (y) == d)
      error ("%s: X has %d rows and LABELS %d entries; pass one point per column (X', labels)", who, d, numel (y));
    end
    error ("%s: X has %d columns (points) but LABELS has %d entries; give one label per point", who, n, numel (y));
  end
  bad = find (! isfinite (X));
  if (! isempty (bad))
    [r, c] = ind2sub (size (X), bad(1));
    error ("%s: X holds %d NaN or Inf entries (the first at row %d, column %d); remove or impute them first", ...
           who, numel (bad), r, c);
  end
  opt = options (who, args, d);
  if (all (all (X == X(:, 1))))
    error ("%s: all %d points of X are the same; there is no distance to learn a metric for", who, n);
  end
  if (isnumeric (opt.L0) && ! any (opt.L0(:)))
    error ("%s: option \"L0\" is all zeros; give a map with at least one nonzero entry", who);
  end
  if (numel (names) < 2)
    error ("%s: LABELS hold one class only; a metric that tells classes apart needs at least two", who);
  end
  sizes = accumarray (y(:), 1)';
  [smallest, c] = min (sizes);
  if (! any (strcmpi ("k", args(1:2:end))))
    opt.k = max (1, min (opt.k, smallest - 1));   % the default fits the smallest class
  end
  if (smallest < opt.k + 1)
    error ("%s: class %s has %d point(s); every class needs at least k + 1 = %d (lower \"k\" or leave that class out)", ...
           who, names{c}, smallest, opt.k + 1);
  end
end

function opt = options (who, args, d)
  % The options table: name, default, check, what the check expects.
  % One row per option (the call form rule(...) keeps the spaces of the checks out of matrix context).
  rule = @(varargin) varargin;
  % A number: a real, non-sparse numeric scalar that is not NaN, of any
  % numeric class (it is used as a double); a whole number in LO..HI.
  number = @(v, lo, hi) isscalar (v) && isnumeric (v) && isreal (v) && ! issparse (v) ...
                        && double (v) >= lo && double (v) <= hi;
  whole = @(v, lo, hi) number (v, lo, hi) && double (v) == fix (double (v));
  table = [
    rule("k", 3, @(v) whole (v, 1, 100), "a whole number from 1 to 100");
    rule("impostors", 10, @(v) whole (v, 1, 1000), "a whole number from 1 to 1000");
    rule("dims", d, @(v) whole (v, 1, d), sprintf ("a whole number from 1 to %d (the rows of X)", d));
    rule("L0", "auto", @(v) (ischar (v) && any (strcmp (v, {"auto", "identity", "within", "pca"}))) || (isnumeric (v) && isreal (v) && ismatrix (v) && columns (v) == d && all (isfinite (v(:)))), sprintf ("\"auto\", \"identity\", \"within\", \"pca\" or a real, finite matrix of %d columns", d));
    rule("folds", 5, @(v) whole (v, 0, 0) || whole (v, 2, 10), "0 (no check) or a whole number from 2 to 10");
    rule("evidence", 1, @(v) number (v, 0, 10), "a number from 0 to 10");
    rule("iterations", 256, @(v) whole (v, 0, 1e6), "a whole number from 0 to 1e6");
    rule("stages", 40, @(v) whole (v, 1, 1e4), "a whole number from 1 to 10000");
    rule("tol", 1e-3, @(v) number (v, 0, 1) && v < 1, "a number from 0 to below 1");
    rule("largest", Inf, @(v) whole (v, 1, Inf), "a whole number, at least 1, or Inf");
    rule("memory", 10, @(v) whole (v, 1, 1000), "a whole number from 1 to 1000");
    rule("columns", 32767, @(v) whole (v, 64, 32767), "a whole number from 64 to 32767");
    rule("verbose", true, @(v) isscalar (v) && (islogical (v) || isnumeric (v)) && isreal (v) && any (double (v) == [0 1]), "true or false")
  ];
  opt = cell2struct (table(:, 2), table(:, 1), 1);
  if (mod (numel (args), 2) != 0)
    error ("%s: options come in name-value pairs; got an odd number of arguments after LABELS", who);
  end
  for i = 1:2:numel (args)
    name = args{i};
    row = [];
    if (ischar (name))
      row = find (strcmpi (name, table(:, 1)));
    end
    if (isempty (row))
      error ("%s: unknown option %s; the options are %s", who, disp_name (name), strjoin (table(:, 1)', ", "));
    end
    value = args{i+1};
    if (! table{row, 3} (value))
      error ("%s: option \"%s\" must be %s", who, table{row, 1}, table{row, 4});
    end
    if (isnumeric (value))
      value = full (double (value));           % (integer and single options act as doubles)
    end
    opt.(table{row, 1}) = value;
  end
  opt.verbose = logical (opt.verbose);
  if (isnumeric (opt.L0) && rows (opt.L0) != opt.dims)
    error ("%s: option \"L0\" has %d rows; a map of %d dimensions (option \"dims\") has %d", ...
           who, rows (opt.L0), opt.dims, opt.dims);
  end
end

function s = disp_name (name)
  if (ischar (name))
    s = ["\"" name "\""];
  else
    s = sprintf ("(a %s, not a name)", class (name));
  end
end
