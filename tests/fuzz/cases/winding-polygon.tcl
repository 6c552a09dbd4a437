# ubsan signed integer overflow in the coverage sweep (fuzz seed 7000547):
# a polygon winding 16,500 times over its pixels.
Agg::Agg_polygon o3 [lrepeat 16500 10 10 90 10 50 90]
