#!/usr/bin/python3
# Opens each .dbf named on the command line with python3-dbfread and reads
# every record and memo; prints one line a file: "ok <records>" or
# "error <what dbfread raised>".
# Usage: dbf_open_all.py FILE...
import sys

import dbfread

for path in sys.argv[1:]:
    try:
        table = dbfread.DBF(path, load=False, char_decode_errors='replace')
        count = sum(1 for _ in table)
        print('ok', count)
    except Exception as e:  # any failure to read is the answer
        print('error', type(e).__name__, str(e).replace('\n', ' '))
