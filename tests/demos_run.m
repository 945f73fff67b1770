function ok = demos_run (name)
  % DEMOS_RUN  Runs the %!demo blocks of NAME's help through `demo`, quietly.
  %   OK = DEMOS_RUN (NAME) is true when NAME has no demo or every demo ran
  %   to its end; `demo` catches a demo's error and prints "NAME example K:
  %   failed" with it, which is printed here too.
  ok = true;
  [~, idx] = test (name, "grabdemo");
  if (numel (idx) < 2)
    return;
  end
  out = evalc ("demo (name)");
  failed = regexp (out, [name " example \\d+: failed.*"], "match", "once");
  if (! isempty (failed))
    printf ("%s\n", failed);
    ok = false;
  else
    printf ("%s: %d demo(s) ran\n", name, numel (idx) - 1);
  end
end
