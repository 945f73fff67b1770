% levelsplitmany
%   See also: LEVELSPLIT.
%!assert (1)
