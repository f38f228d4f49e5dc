# An executable that carries the ZIP mark in its first 512 bytes: exit code 1.
printf 'MZ\220\0\3\0\0\0PKWARE, an archive follows\n' > SETUP.EXE
"$KORVANE" setup.exe
