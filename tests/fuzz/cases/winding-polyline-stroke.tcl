# ubsan signed integer overflow in the coverage sweep (fuzz seed 7000321):
# the wide stroke of a polyline winding 16,500 times.
o5 configure -linewidth 16 -fillcolor orange,80 -linecolor navy
Agg::Agg_polyline $op(5) [lrepeat 16500 10 10 90 10 50 90]
