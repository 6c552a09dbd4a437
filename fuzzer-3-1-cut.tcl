# signal SIGKILL
exec kill -KILL [pid]
