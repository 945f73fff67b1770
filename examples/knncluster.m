function result = knncluster (hosts, varargin)
  % KNNCLUSTER  A k-nearest-neighbour search and a margin-loss gradient split over machines.
  %   KNNCLUSTER (HOSTS) connects to the servers of Octave's parallel package
  %   on the machines named in the cell array HOSTS (a server running on
  %   each: README.md, "A cluster of machines", says how to start them), then
  %
  %   - searches the 10 nearest of 20000 training points for 20000 test
  %     points in 8 dimensions: the tree is built once here (BALLGROW), the
  %     test points are cut into pieces, and NETCELLFUN has the machines run
  %     one BALLNEAR call per piece. The pieces' neighbours and distances,
  %     side by side, are compared with one call here.
  %   - computes the margin loss and its gradient (MARGINLOSS) for 3000
  %     points with 3 target neighbours and 10 impostor candidates each,
  %     the points cut into pieces: each machine computes the loss of its
  %     points and the gradient of their part of the loss, and the gradients
  %     are summed here. The losses side by side and the summed gradient are
  %     compared with one call here.
  %
  %   It prints the time of each and stops with an error unless both are
  %   the same bits as one call.
  %
  %   Why the bits agree. A search depends only on its arguments (the tree
  %   is built once and sent to every machine), so any split of the test
  %   points gives one call's bits. A point's loss depends only on its own
  %   lists, so the losses agree too. The gradient is a sum over the points'
  %   terms: one call adds them in point order, the pieces add them piece by
  %   piece, and the floating-point results of the two orders can differ in
  %   the last bits. Here the coordinates are whole numbers (-8 to 8), so
  %   every term and every partial sum is a whole number that a double holds
  %   exactly, and the orders agree to the bit. The line after the check
  %   repeats the split on normally distributed data and prints the largest
  %   difference, which is of the size of rounding.
  %
  %   A piece of the loss is a MARGINLOSS call over all points in which a
  %   point outside the piece has itself as its only target and impostor:
  %   such a point adds exactly zero to the gradient.
  %
  %   Name-value options:
  %     "n", "nt", "d", "k"  training points, test points, dimensions and
  %                          neighbours of the search (20000, 20000, 8, 10)
  %     "points"             points of the margin loss (3000; at most 32767,
  %                          as its lists are int16)
  %     "pieces"             pieces of each job (default: 4 per machine)
  %     "setup"              a command each server runs first, so that it
  %                          finds the plug-ins. Default: addpath of the
  %                          folder BALLNEAR is found in here, for machines
  %                          that see the same files (a shared file system);
  %                          "pkg load metrickernels" where the package is
  %                          installed on every machine.
  %     "pconnect"           the options of PCONNECT; default
  %                          struct ("use_tls", false), which the servers
  %                          must match (README.md: authentication).
  %   RESULT holds the times and the largest gradient difference on the
  %   normally distributed data.
  %
  %   See also: KNNPARALLEL, BALLNEAR, MARGINLOSS, PCONNECT, NETCELLFUN.
  if (nargin < 1 || ! iscellstr (hosts) || isempty (hosts))
    error ("knncluster: HOSTS must be a cell array of server names, such as {\"node1\", \"node2\"}");
  end
  opt = options (varargin, hosts);
  pkg load parallel

  conns = pconnect (hosts, opt.pconnect);
  unwind_protect
    servers = conns(2:end);               % position 1 is this machine
    reval (opt.setup, servers);
    printf ("servers: %s; %d pieces per job\n", strjoin (hosts, ", "), opt.pieces);
    result.search = search (servers, opt);
    result.loss = loss (servers, opt);
  unwind_protect_cleanup
    sclose (conns);
  end_unwind_protect
end

function t = search (servers, opt)
  % The k-nearest search: one call here against one call per piece there.
  state = randn ("state");
  randn ("state", 3);
  X = randn (opt.d, opt.n);
  Q = randn (opt.d, opt.nt);
  randn ("state", state);

  [order, pivots, radius, jumpindex, kids] = ballgrow (X, 15);
  Xt = X(:, order);
  k = opt.k;
  near = @(q) ballnear (Xt, q, k, pivots, radius, jumpindex, kids);

  t0 = tic ();
  [I1, D1] = near (Q);
  t.one = toc (t0);

  t0 = tic ();
  [Ip, Dp] = netcellfun (servers, near, cut (Q, opt.pieces), "UniformOutput", false, "VerboseLevel", 0);
  t.split = toc (t0);

  same = isequal (I1, [Ip{:}]) && isequal (D1, [Dp{:}]);
  printf ("%d nearest of %d points in %d dimensions, for %d test points:\n", k, opt.n, opt.d, opt.nt);
  printf ("  %-28s %8.3f s\n", "one call here", t.one);
  printf ("  %-28s %8.3f s (sending the tree and points included)\n", ...
          sprintf ("%d pieces over the servers", opt.pieces), t.split);
  printf ("  same bits (neighbours, distances): %s\n", yesno (same));
  if (! same)
    error ("knncluster: the search split over the servers differs from one call");
  end
end

function t = loss (servers, opt)
  % The margin loss: the losses side by side and the gradients summed,
  % against one call; on whole-number coordinates, then on normal ones.
  n = opt.points;
  state = rand ("state");
  rand ("state", 4);
  X = randi ([-8 8], opt.d, n);
  T = int16 (randi (n, 3, n));            % lists as a learner passes them,
  I = int16 (randi (n, 10, n));           % drawn at random here
  rand ("state", state);

  t0 = tic ();
  [L1, G1] = marginloss (X, T, I);
  t.one = toc (t0);
  t0 = tic ();
  [L, G] = split_loss (servers, X, T, I, opt.pieces);
  t.split = toc (t0);
  same = isequal (L1, L) && isequal (G1, G);

  state = randn ("state");
  randn ("state", 4);
  Xn = randn (opt.d, n);
  randn ("state", state);
  [~, Gn1] = marginloss (Xn, T, I);
  [~, Gn] = split_loss (servers, Xn, T, I, opt.pieces);
  t.difference = max (abs (Gn(:) - Gn1(:))) / max (abs (Gn1(:)));

  printf ("margin loss of %d points, 3 targets and 10 impostor candidates each, %d dimensions:\n", n, opt.d);
  printf ("  %-28s %8.3f s\n", "one call here", t.one);
  printf ("  %-28s %8.3f s\n", sprintf ("%d pieces, gradients summed", opt.pieces), t.split);
  printf ("  same bits (loss, gradient) on whole-number coordinates: %s\n", yesno (same));
  printf ("  on normal coordinates: largest gradient difference %.1e of the largest entry\n", t.difference);
  if (! same)
    error ("knncluster: the margin loss split over the servers differs from one call");
  end
end

function [L, G] = split_loss (servers, X, T, I, pieces)
  % Piece p: the points of block p keep their lists, every other point has
  % itself as its one target and impostor (a zero term).
  n = columns (X);
  edges = round (linspace (0, n, pieces + 1));
  self = int16 (1:n);
  Tp = cell (1, pieces);
  Ip = cell (1, pieces);
  for p = 1:pieces
    mine = edges(p)+1:edges(p+1);
    Tp{p} = repmat (self, rows (T), 1);
    Ip{p} = repmat (self, rows (I), 1);
    Tp{p}(:, mine) = T(:, mine);
    Ip{p}(:, mine) = I(:, mine);
  end
  [Lp, Gp] = netcellfun (servers, @(t, i) marginloss (X, t, i), Tp, Ip, "UniformOutput", false, "VerboseLevel", 0);
  L = zeros (1, n);
  G = zeros (size (X));
  for p = 1:pieces
    mine = edges(p)+1:edges(p+1);
    L(mine) = Lp{p}(mine);
    G += Gp{p};
  end
end

function pieces = cut (Q, count)
  edges = round (linspace (0, columns (Q), count + 1));
  pieces = arrayfun (@(p) Q(:, edges(p)+1:edges(p+1)), 1:count, "UniformOutput", false);
end

function opt = options (args, hosts)
  here = fileparts (which ("ballnear"));
  opt = struct ("n", 20000, "nt", 20000, "d", 8, "k", 10, "points", 3000, ...
                "pieces", 4 * numel (hosts), "setup", sprintf ("addpath ('%s');", here), ...
                "pconnect", struct ("use_tls", false));
  if (mod (numel (args), 2) != 0)
    error ("knncluster: options come in name-value pairs");
  end
  for j = 1:2:numel (args)
    name = args{j};
    if (! ischar (name) || ! isfield (opt, name))
      error ("knncluster: unknown option; known: %s", strjoin (fieldnames (opt)', ", "));
    end
    opt.(name) = args{j+1};
  end
  if (opt.points > 32767)
    error ("knncluster: \"points\" is %d; the margin loss's int16 lists name at most 32767 points", opt.points);
  end
end

function s = yesno (b)
  s = {"no", "yes"}{b + 1};
end
