% levelsplitcols
%   See also: LEVELSPLIT.
%!assert (1)
