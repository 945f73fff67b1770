function benchrow (workload, ours_ms, peer, peer_ms)
  % One row of the benchmark table (see bench/run).
  printf ("ROW\t%s\t%.4f\t%s\t%.4f\n", workload, ours_ms, peer, peer_ms);
  fflush (stdout);
end
