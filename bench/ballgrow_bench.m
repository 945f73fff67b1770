% ballgrow's build kernel with its passes at each instruction set the
% processor has (bench/growlanes.cpp), on 50,000 points of a mixture of
% Gaussians at d = 3, 16 and 64, leaf 15: the wider forms (AVX-512 eight
% points at a time at d = 3, AVX2 at run-time dimensions) against the
% baseline build. Every build starts from the same seed of the C generator,
% and every width must give the baseline's tree, bit for bit (its radius row
% is compared). Times are the median of 9 builds, the kernel alone.
randn ("seed", 5);
names = {"plain", "SSE2", "AVX2", "AVX-512"};
for d = [3 16 64]
  centres = 4 * randn (d, 20);
  X = centres(:, randi (20, 1, 5e4)) + randn (d, 5e4);
  want = growlanes (X, 15, 0, 7);
  base = median_ms (@() growlanes (X, 15, 0, 7), 9);
  for l = 1:3
    got = growlanes (X, 15, l, 7);
    if (isempty (got))
      continue;   % the processor lacks it
    end
    assert (isequal (got, want), "growlanes: the %s build gives another tree at d = %d", names{l + 1}, d);
    ms = median_ms (@() growlanes (X, 15, l, 7), 9);
    benchrow (sprintf ("ballgrow kernel d=%d n=50000 leaf=15, passes up to %s", d, names{l + 1}), ms, ...
              "the same build, plain doubles", base);
  end
end
