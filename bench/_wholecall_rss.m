% _wholecall_rss (folder, name): the resident set of this (fresh) Octave
% process around one call of plug-in `name` on the data of
% bench/wholecall_bench.py, from the process's own figures: the peak is reset
% just before the call (/proc/self/clear_refs), read from VmHWM after it, and
% the resident set after it from VmRSS. Prints
% "R <tab> name <tab> peak growth <tab> growth after <tab> bytes of the results kept".
function _wholecall_rss (folder, name)
  rd = @(f, r, c) reshape (_read_doubles (fullfile (folder, f), r, c), r, []);
  switch (name)
    case "count"
      args = {rd("x", 1, 1e7)}; nout = 2;
    case "bothonly"
      args = {rd("A", 1, Inf), rd("B", 1, Inf)}; nout = 2;
    case "bothonlyidx"
      args = {rd("P", 1, 1e7), rd("Q1", 1, 1e7), rd("S1", 1, Inf)}; nout = 3;
    case "bothonlyidxalt"
      args = {rd("P", 1, 1e7), rd("Q1", 1, 1e7), rd("S1", 1, Inf), rd("Q2", 1, 1e7), rd("S2", 1, Inf)}; nout = 6;
    case "pairgap"
      args = {rd("X", 50, 20000), rd("a", 1, 2e6), rd("b", 1, 2e6)}; nout = 1;
  end
  r = cell (1, nout);
  f = fopen ("/proc/self/clear_refs", "w");
  fputs (f, "5");
  fclose (f);
  before = status_kb ("VmRSS");
  fn = str2func (name);
  [r{:}] = fn (args{:});
  peak = status_kb ("VmHWM");
  after = status_kb ("VmRSS");
  kept = 8 * sum (cellfun (@numel, r));
  printf ("R\t%s\t%.0f\t%.0f\t%.0f\n", name, 1024 * (peak - before), 1024 * (after - before), kept);
end

function kb = status_kb (field)
  s = fileread ("/proc/self/status");
  kb = str2double (regexp (s, [field ":\\s*(\\d+)"], "tokens", "once"){1});
end
