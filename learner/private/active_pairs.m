function [active, triples] = active_pairs (Z, T, P, Q)
  % The (point, impostor) pairs with at least one active hinge, as sorted
  % numbers (P - 1) * N + Q, and the number of active triples. A pair is
  % active when closer than the point's farthest reach; only those are
  % compared with every reach.
  n = columns (Z);
  reach = target_gaps (Z, T) + 1;
  dist = pairgap (Z, P, Q);
  on = dist < max (reach, [], 1)(P);
  P = P(on);
  dist = dist(on);
  triples = 0;
  for r = 1:rows (T)                          % a row at a time: memory stays linear
    triples += sum (reach(r, P) > dist);
  end
  active = (P - 1) * n + Q(on);
end
