% A = _read_doubles (file, rows, cols): a rows-by-cols double matrix from a
% binary file written column by column (a cols-by-rows C array), as the
% Python benchmarks write their data for the Octave side.
function A = _read_doubles (file, rows, cols)
  f = fopen (file, "r");
  A = fread (f, [rows, cols], "double");
  fclose (f);
end
