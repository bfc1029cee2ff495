# The awk peer: the same two figures as the listing scan, for listings of plain fields.
# A line counts when it is not empty and starts with neither a blank nor "%"; its size is
# the number in columns 15 to 21. Prints "NAME COUNT SUM" for every file it is given.
# Lines end in CR LF: the CR stays on the line, so an empty line is a lone CR.
FNR == 1 && NR > 1 { printf "%s %d %.0f\n", name, n, s; n = 0; s = 0 }
FNR == 1 { name = FILENAME }
{
  c = substr($0, 1, 1)
  if (c != " " && c != "%" && c != "\r" && c != "") { n++; s += substr($0, 15, 7) }
}
END { if (NR > 0) printf "%s %d %.0f\n", name, n, s }
