function [y, names, u] = label_numbers (who, labels)
  % Class numbers 1..C for numeric, logical, char or cellstr labels, the
  % names of the classes as the caller wrote them, and the classes U
  % themselves in sorted order (a cell array of strings for strings).
  % Integer classes are told apart as they are (int64 labels above 2^53
  % stay apart).
  if (iscellstr (labels) || (ischar (labels) && rows (labels) > 1))
    [u, ~, y] = unique (cellstr (labels)(:));   % (a char matrix: one row per point)
    names = cellfun (@(s) ["\"" s "\""], u', "UniformOutput", false);
  elseif (ischar (labels))
    [u, ~, y] = unique (labels(:));
    names = arrayfun (@(c) ["'" c "'"], u', "UniformOutput", false);
  elseif ((isnumeric (labels) || islogical (labels)) && ! isreal (labels))
    error ("%s: LABELS are complex; give each point a real class number, or a name", who);
  elseif (isnumeric (labels) || islogical (labels))
    labels = full (labels(:));
    if (isfloat (labels) && any (isnan (labels)))
      error ("%s: LABELS hold NaN at point %d; give every point a class", who, find (isnan (labels), 1));
    end
    [u, ~, y] = unique (labels);
    if (isinteger (u) || islogical (u))
      names = arrayfun (@(c) sprintf ("%d", c), u', "UniformOutput", false);
    else
      names = arrayfun (@(c) sprintf ("%.15g", c), u', "UniformOutput", false);
    end
  else
    error ("%s: LABELS must be numeric, logical, char or a cell array of strings, not %s", who, class (labels));
  end
  y = double (y(:)');
end
