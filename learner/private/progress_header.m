function s = progress_header ()
  s = sprintf ("%3s %7s %5s %5s %12s %9s %9s %8s %8s %9s %9s %8s", "fit", "points", "stage", "iter", "loss", "triples", ...
               "impostors", "+entered", "-left", "step", "gradient", "ms");
end
