country=1
