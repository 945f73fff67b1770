function s = progress_line (h)
  s = sprintf ("%3d %7d %5d %5d %12.6g %9d %9d %8d %8d %9.2e %9.2e %8.1f", h.fit, h.points, h.stage, h.iteration, h.loss, ...
               h.active, h.impostors, h.entered, h.left, h.step, h.gradient, 1000 * h.seconds);
end
