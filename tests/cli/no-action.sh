# A file name whose extension implies no job, and no option to add one.
printf 'just text\n' > README.TXT
"$KORVANE" readme.txt
