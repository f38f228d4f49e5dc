# A wildcard redate: every matching archive in the order found, one line each; one without
# entries and one that can't be written keep their stamps.
for name in INFOZIP SEVENZIP PYSTREAM PYZIP64; do
    cp "$FIXTURES/$name.ZIP" "$name.ZIP"
done
cp "$FIXTURES/BSDTAR.ZIP" backup-2024-final.zip
cp "$FIXTURES/PYFILE.ZIP" RDONLY.ZIP
chmod a-w RDONLY.ZIP
printf 'not an archive\n' > NOTE.ZIP
"$KORVANE" '*.zip'
