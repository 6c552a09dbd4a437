# hang: a subnormal corner radius under a magnification of 1e300 made the
# corner's arc step zero; the path grew without end.
set n [Agg::new_Agg]; Agg::Agg_transformations_set $n {1e300 0 0 1e300 0 0}; $n roundedRect 0 0 10 10 1e-320
