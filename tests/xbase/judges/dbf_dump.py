#!/usr/bin/python3
# Prints every field and record of a .dbf as python3-dbfread reads it, one
# item per line, for the xBase tests to compare with what Orvane reads.
#   F <name as hex> <type> <length> <decimals>
#   R                      (a record begins)
#   V <kind> <payload>     kinds: N null, S text (UTF-8 as hex), I integer,
#                          F float, B boolean, D date, T date and time,
#                          X bytes (hex), Y decimal
# Usage: dbf_dump.py FILE [ENCODING]
import codecs
import datetime
import decimal
import sys

import dbfread
from dbfread import memo


def db4_memo(self, index):
    # dBase IV memo blocks: the length in the block header counts the 8-byte
    # header itself, and the block size is in the file header. dbfread reads
    # 512-byte blocks and 8 bytes too many; read what the format says.
    if index <= 0:
        return None
    self._seek(20)
    size = int.from_bytes(self._read(2), 'little') or 512
    self._seek(index * size)
    head = self._read(8)
    if head[:3] != b'\xff\xff\x08':
        self._seek(index * size)
        data = b''
        while True:
            chunk = self._read(size)
            if not chunk:
                return data
            data += chunk
            end = data.find(b'\x1a')
            if end != -1:
                return data[:end]
    length = int.from_bytes(head[4:8], 'little')
    return self._read(max(length - 8, 0))


memo.DB4MemoFile.__getitem__ = db4_memo

# A byte that a single-byte code page leaves undefined (0x81 in cp1252) reads
# as the control character of the same number, as Windows converts it.
codecs.register_error('c1', lambda e: (chr(e.object[e.start]), e.start + 1))


def item(v):
    if v is None:
        return 'N -'
    if isinstance(v, bool):
        return 'B ' + ('1' if v else '0')
    if isinstance(v, int):
        return 'I %d' % v
    if isinstance(v, float):
        return 'F ' + repr(v)
    if isinstance(v, decimal.Decimal):
        return 'Y ' + str(v)
    if isinstance(v, datetime.datetime):
        return 'T ' + v.strftime('%Y-%m-%d %H:%M:%S.%f')
    if isinstance(v, datetime.date):
        return 'D ' + v.strftime('%Y-%m-%d')
    if isinstance(v, (bytes, bytearray)):
        return 'X ' + (bytes(v).hex() or '-')
    return 'S ' + (str(v).encode('utf-8').hex() or '-')


def main():
    # Records as lists of pairs: a dict would merge fields of the same name.
    kwargs = {'char_decode_errors': 'c1', 'recfactory': list}
    if len(sys.argv) > 2:
        kwargs['encoding'] = sys.argv[2]
    try:
        table = dbfread.DBF(sys.argv[1], **kwargs)
        out = []
        for f in table.fields:
            out.append('F %s %s %d %d' % (f.name.encode('utf-8').hex() or '-', f.type, f.length, f.decimal_count))
        for record in table:
            out.append('R')
            for _, value in record:
                out.append('V ' + item(value))
    except Exception as e:  # the judge cannot read this file
        print('E %s: %s' % (type(e).__name__, e))
        return 2
    print('\n'.join(out))
    return 0


sys.exit(main())
