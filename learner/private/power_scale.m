function varargout = power_scale (varargin)
  % The arrays given, all scaled by one power of two so that the largest
  % magnitude among them lies in [0.5, 1) (arrays of zeros as they are).
  % The scaling is exact: every distance between columns scales by the
  % same factor, so which points are nearest is unchanged, while squared
  % distances of very large values no longer overflow, nor those of very
  % small ones underflow.
  top = 0;
  for i = 1:nargin
    top = max ([top; abs(varargin{i}(:))]);
  end
  [~, e] = log2 (top);
  varargout = varargin;
  while (e != 0)   % in steps whose factor is a double itself (2^1074 is not)
    s = max (min (e, 1000), -1000);
    for i = 1:nargin
      varargout{i} = varargout{i} * pow2 (-s);
    end
    e -= s;
  end
end
