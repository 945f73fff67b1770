function D = target_gaps (Z, T)
  % The squared distance of every point to each of its targets T (K-by-N,
  % as T).
  D = reshape (pairgap (Z, repmat (1:columns (Z), rows (T), 1), T), size (T));
end
