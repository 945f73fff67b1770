function kind = first_start (L0)
  kind = start_kinds (L0){1};
end
