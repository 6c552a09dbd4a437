o0 nosuchmethod; error boom
