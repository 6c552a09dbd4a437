# hang: stride 0 over one 488-byte row described 4294967295 rows, and
# premultiply and clear walked them all.
set m [lumo::malloc_buffer 488]; Agg::Pixmap fzv $m 122 4294967295 0; fzv premultiply
set w [Agg::new_Pixmap]; Agg::Pixmap_attach $w $m 122 4294967295 0; Agg::Pixmap_clear $w
