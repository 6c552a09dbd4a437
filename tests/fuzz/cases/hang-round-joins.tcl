# hang: round joins of a stroke billions of pixels wide, flattened with
# thousands of points each (seconds per command).
set n [Agg::new_Agg]; set m [lumo::malloc_buffer 1600]; Agg::Agg_attach $n $m 20 20 80
Agg::Agg_linewidth_set $n 4294967296; foreach i {1 2 3 4 5 6 7 8} { Agg::Agg_star $n 20 15 10 5 0 4096 }
