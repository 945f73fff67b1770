% levelsplitpar
%   See also: LEVELSPLIT.
%!assert (1)
