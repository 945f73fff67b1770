% levelsplitmanycap
%   See also: LEVELSPLIT.
%!assert (1)
