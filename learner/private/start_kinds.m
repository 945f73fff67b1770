function kinds = start_kinds (L0)
  % The starts the check chooses among, the identity (or, for fewer
  % dimensions, the principal directions) first.
  if (isnumeric (L0))
    kinds = {L0};
  elseif (strcmp (L0, "auto"))
    kinds = {"identity", 0.1, 0.3, 0.6};
  elseif (strcmp (L0, "within"))
    kinds = {0.3};
  else
    kinds = {L0};                             % "identity" or "pca"
  end
end
