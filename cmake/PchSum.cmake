# cmake -DPCH=<file> -P PchSum.cmake: writes <file>.sum, the file's checksum
# alone (no path, so that every clone of the project writes the same).
file(SHA256 "${PCH}" sum)
file(WRITE "${PCH}.sum.tmp" "${sum}\n")
file(RENAME "${PCH}.sum.tmp" "${PCH}.sum")
