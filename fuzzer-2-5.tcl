after 20000
