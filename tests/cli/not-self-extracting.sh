# An executable without the mark, and a compressed one that has it beside the compressor's.
printf 'MZ\220\0\3\0\0\0an ordinary program\n' > PLAIN.EXE
printf 'MZ\220\0\3\0\0\0PKWARE PKLITE\n' > PACKED.EXE
"$KORVANE" plain.exe && "$KORVANE" packed.exe /t
