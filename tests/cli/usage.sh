# No file specification: the usage screen.
"$KORVANE"
