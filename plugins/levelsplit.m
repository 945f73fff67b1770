% levelsplit
%   See also: LEVELSPLIT.
%!assert (1)
