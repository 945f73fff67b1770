% No argument may take down the session: calls every listed plug-in in the
% real host with random argument lists (counts, classes, shapes, index-like
% values, NaN, Inf, cells, function handles, sparse, N-d arrays, structs) and
% random result counts. Each call must return or raise an error; a crash of
% the host fails the test through its exit code.
% Usage: octave-cli --no-gui --norc --quiet octave_robustness.m <repo> <plug-in folder>
args = argv ();
addpath (args{2});
addpath (args{1});
names = {plugin_list().name};
pool = {[], 1, 2.5, NaN, Inf, -1, 0.5, 3, rand(3, 4), randi(4, 2, 3), randi(4, 1, 6), ...
        int16([1 2; 2 1]), int32(3), single([1 2]), {}, {1, [1 2], []}, {[1 2 3], [1 2 3], [1 2 3], 0}, ...
        @sin, sparse([1 0; 0 1]), "ab", true, 1+2i, zeros(0, 3), zeros(3, 0), ones(2, 2, 2), struct("a", 1)};
rand ("seed", 3);
returned = 0; refused = 0;
% Argument counts a plug-in does not refuse as such, found by asking it, so
% that most calls get past the count check.
function counts = accepted_counts (name)
  counts = [];
  for k = 0:8
    a = repmat ({1}, 1, k);
    try
      feval (name, a{:});
      counts(end+1) = k;
    catch err
      m = err.message;
      if (isempty (strfind (m, "input")) || (isempty (strfind (m, "required")) && isempty (strfind (m, "number"))))
        counts(end+1) = k;
      end
    end
  end
end

for f = names
  ok = accepted_counts (f{1});
  for it = 1:1500
    k = randi (9) - 1;
    if (! isempty (ok) && rand () < 0.8)
      k = ok(randi (numel (ok)));
    end
    a = pool(randi (numel (pool), 1, k));
    out = cell (1, randi (6) - 1);
    try
      [out{:}] = feval (f{1}, a{:});
      returned++;
    catch
      refused++;
    end
  end
end
printf ("%d plug-ins, %d calls returned, %d refused\n", numel (names), returned, refused);
exit (0);
