function layout = block_layout (near, T, P, Q, limit)
  % The columns of the MARGINLOSS calls. Every point has a column with its
  % targets and up to SLOTS impostor candidates; a point with more gets
  % copies of itself for the rest. Columns are cut into blocks of at most
  % 32767 (int16): the block's own columns, the points they name (with
  % themselves as targets and no impostors: they add nothing but take the
  % gradient), and a last column of Inf, the "no impostor" mark, whose
  % distance to any point is Inf.
  [k, n] = size (T);
  count = accumarray (P(:), 1, [n 1])';
  % Impostor rows per column: few enough that rarely used rows cost little,
  % many enough that few points need copies (each copy costs a column and
  % the taking back of its pull terms).
  best = Inf;
  for r = 2 .^ (3:max (3, min (10, floor (log2 ((limit - 1) / 4)))))
    cols = sum (max (1, ceil (count / r)));
    cost = r * cols + 64 * (cols - n);
    if (cost < best)
      best = cost;
      slots = r;
    end
  end
  copies = max (1, ceil (count / slots));
  % Columns in an order that keeps near points together, so that a block
  % names few points outside itself.
  c = copies(near);
  group = repelems (1:n, [1:n; c]);
  owner = near(group);
  starts = cumsum ([1, c(1:end-1)]);
  slot = (1:numel (owner)) - starts(group);   % which copy of its owner a column is (0: the point itself)
  first = [0, cumsum(count)];                 % P is sorted: point p owns first(p)+1..first(p+1)
  % Copies of a point carry its pull terms again, taken back after the
  % calls: the extra pull terms of the points with copies are
  % 1/2 trace (Z * A * Z') with A the weighted Laplacian of their target
  % pairs, and their gradient is Z * A.
  extra = copies - 1;
  again = find (extra);
  layout.again = [];
  if (! isempty (again))
    p = repmat (again, k, 1)(:)';
    t = T(:, again)(:)';
    w = repmat (extra(again), k, 1)(:)';
    layout.again = sparse ([p, t, p, t], [p, t, t, p], [w, w, -w, -w], n, n);
  end
  layout.blocks = {};
  limit -= 1;                                 % columns besides the Inf one
  limit = min (limit, max (64, floor (2 ^ 22 / slots)));   % the rows of a block in work: 32 MB at most
  s = 1;
  width = min (numel (owner), limit);
  where = zeros (1, n);                       % local column of a point in the block at hand
  while (s <= numel (owner))
    while (true)
      j = s:min (s + width - 1, numel (owner));
      own = owner(j);
      primary = own(slot(j) == 0);
      % The impostor rows of the block's columns: entries first+1..first+count of Q.
      at = first(own) + slot(j) * slots + (1:slots)';
      has = at <= first(own + 1);
      Ib = zeros (slots, numel (j));
      Ib(has) = Q(at(has));
      if (numel (primary) == n)
        named = [];                           % every point has its column here: none named outside
      else
        named = unique ([reshape(T(:, own), 1, []), Ib(has)']);
        named = named(! ismember (named, primary));
      end
      if (numel (j) + numel (named) <= limit || width == 1)
        break;
      end
      width = max (1, floor (width * 0.7));
    end
    cols = [own, named];
    where(primary) = find (slot(j) == 0);
    where(named) = numel (j) + (1:numel (named));
    pad = numel (cols) + 1;
    Ib(has) = where(Ib(has));
    Ib(! has) = pad;
    b.cols = cols;
    b.work = numel (j);
    b.T = int16 ([reshape(where(T(:, own)), k, []), repmat(numel (j) + (1:numel (named) + 1), k, 1)]);
    b.I = [int16(Ib), repmat(int16 (pad), slots, numel (named) + 1)];
    [b.unique, ~, to] = unique (cols);
    if (numel (b.unique) < numel (cols))
      b.fold = sparse (1:numel (cols), to, 1, numel (cols), numel (b.unique));
    else
      b.fold = [];
    end
    layout.blocks{end+1} = b;
    where(cols) = 0;
    s = j(end) + 1;
    width = min (ceil (width * 1.5), limit);
  end
  layout.columns = numel (owner);
end
