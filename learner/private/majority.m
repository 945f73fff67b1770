function [vote, votes] = majority (V, C)
  % The class each column of V (K-by-M class numbers, nearest first) votes
  % for: the most frequent; among tied classes, the one of the nearest
  % neighbour. VOTES counts each class (C-by-M).
  [k, m] = size (V);
  votes = zeros (C, m);
  for j = 1:k
    votes += (1:C)' == V(j, :);
  end
  tied = votes == max (votes, [], 1);
  vote = zeros (1, m);
  for j = k:-1:1                              % the nearest tied neighbour last, so that it wins
    mine = tied(sub2ind ([C, m], V(j, :), 1:m));
    vote(mine) = V(j, mine);
  end
end
