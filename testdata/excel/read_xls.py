#!/usr/bin/env python3
"""Dumps what xlrd reads from .xls files, one fact per line, tab-separated.

Usage: read_xls.py FILE...   (several files: each dump starts with "file")

Lines:
  file      PATH
  warning   TEXT                      anything xlrd logged while reading
  sheet     INDEX NAME(json) NROWS NCOLS
  defcol    SHEET defcolwidth standardwidth
  defrow    SHEET default_row_height(twips)
  col       SHEET COL width=W hidden=H xf=X
  row       SHEET ROW height=T hidden=H
  merged    SHEET R1,C1,R2,C2             (inclusive)
  cell      SHEET ROW COL KIND VALUE(json)
  fmt       SHEET ROW COL fmt=I FORMAT(json) xf=X halign=H valign=V wrap=W indent=N rot=R
            fill=PATTERN/COLOUR border=L/T/R/B bcolour=L/T/R/B
            font=NAME(json)/HEIGHT/BOLD/ITALIC/UNDERLINE/STRIKE/COLOUR/CHARSET
  palette   INDEX R,G,B
  xfcount   N
"""
import io
import json
import sys

import xlrd

KINDS = {xlrd.XL_CELL_EMPTY: "empty", xlrd.XL_CELL_TEXT: "text", xlrd.XL_CELL_NUMBER: "number",
         xlrd.XL_CELL_BLANK: "blank", xlrd.XL_CELL_BOOLEAN: "bool", xlrd.XL_CELL_ERROR: "error",
         xlrd.XL_CELL_DATE: "date"}


def out(*fields):
    print("\t".join(str(f) for f in fields))


def dump(path):
    out("file", path)
    log = io.StringIO()
    book = xlrd.open_workbook(path, formatting_info=True, logfile=log, verbosity=0)
    for i, rgb in sorted(book.colour_map.items()):
        if rgb is not None and 8 <= i < 64:
            out("palette", i, ",".join(str(v) for v in rgb))
    out("xfcount", len(book.xf_list))
    for si in range(book.nsheets):
        sh = book.sheet_by_index(si)
        out("sheet", si, json.dumps(sh.name, ensure_ascii=False), sh.nrows, sh.ncols)
        out("defcol", si, sh.defcolwidth, sh.standardwidth)
        out("defrow", si, sh.default_row_height)
        for c, info in sorted(sh.colinfo_map.items()):
            out("col", si, c, "width=%d hidden=%d xf=%d" % (info.width, info.hidden, info.xf_index))
        for r, info in sorted(sh.rowinfo_map.items()):
            out("row", si, r, "height=%d hidden=%d" % (info.height, info.hidden))
        for rlo, rhi, clo, chi in sh.merged_cells:
            out("merged", si, "%d,%d,%d,%d" % (rlo, clo, rhi - 1, chi - 1))
        for r in range(sh.nrows):
            for c in range(sh.row_len(r)):
                cell = sh.cell(r, c)
                if cell.ctype == xlrd.XL_CELL_EMPTY:
                    continue
                out("cell", si, r, c, KINDS[cell.ctype], json.dumps(cell.value, ensure_ascii=False))
                xf = book.xf_list[cell.xf_index]
                fmt = book.format_map[xf.format_key]
                font = book.font_list[xf.font_index]
                al, bo, bg = xf.alignment, xf.border, xf.background
                out("fmt", si, r, c, " ".join([
                    "fmt=%d" % xf.format_key, json.dumps(fmt.format_str, ensure_ascii=False),
                    "xf=%d" % cell.xf_index,
                    "halign=%d valign=%d wrap=%d indent=%d rot=%d" % (
                        al.hor_align, al.vert_align, al.text_wrapped, al.indent_level, al.rotation),
                    "fill=%d/%d" % (bg.fill_pattern, bg.pattern_colour_index),
                    "border=%d/%d/%d/%d" % (bo.left_line_style, bo.top_line_style,
                                            bo.right_line_style, bo.bottom_line_style),
                    "bcolour=%d/%d/%d/%d" % (bo.left_colour_index, bo.top_colour_index,
                                             bo.right_colour_index, bo.bottom_colour_index),
                    "font=%s/%d/%d/%d/%d/%d/%d/%d" % (
                        json.dumps(font.name, ensure_ascii=False), font.height, font.bold, font.italic,
                        font.underline_type, font.struck_out, font.colour_index, font.character_set),
                ]))
    for line in log.getvalue().splitlines():
        if line.strip():
            out("warning", line)


def main():
    status = 0
    for path in sys.argv[1:]:
        try:
            dump(path)
        except Exception as e:  # the test sees the reader's complaint
            out("error", path, repr(e))
            status = 1
    return status


if __name__ == "__main__":
    sys.exit(main())
