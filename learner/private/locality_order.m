function order = locality_order (Z)
  % The points by recursive halving along the coordinate of widest spread:
  % points close in the order are close in space. Deterministic (stable sort).
  n = columns (Z);
  order = 1:n;
  stack = [1; n];
  while (! isempty (stack))
    r = stack(:, end);
    stack(:, end) = [];
    if (r(2) - r(1) < 256)
      continue;
    end
    part = order(r(1):r(2));
    [~, axis] = max (max (Z(:, part), [], 2) - min (Z(:, part), [], 2));
    [~, s] = sort (Z(axis, part));
    order(r(1):r(2)) = part(s);
    mid = floor ((r(1) + r(2)) / 2);
    stack = [stack, [r(1); mid], [mid + 1; r(2)]];
  end
end
