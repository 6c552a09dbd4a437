o0 line 0 0 10 10
