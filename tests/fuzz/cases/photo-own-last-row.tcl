# signal SIGSEGV / asan heap-buffer-overflow (fuzz seed 3000014): a photo's
# own memory, from its last row upwards with a negative pitch, copied into it.
set pi [lumo::TkPhotoInfo ph1]; lumo::Tk_Pixmap2Photo [fz::ptradd [dict get $pi pixelPtr] [expr {([dict get $pi height] - 1) * [dict get $pi pitch]}]] [dict get $pi width] [dict get $pi height] -8 3 3 6 4 ph1
