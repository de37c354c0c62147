# Reads a table file that the program wrote, with readers that are not the
# program's own, and prints its cells as JSON: a list of sheets, each a list
# of rows, each a list of cells (a string, a number, or null for an empty
# cell); a workbook's sheet also with its title, its frozen panes and whether
# its header row is bold. Run as
#   read_table.py csv SEPARATOR BOM|NOBOM FILE
#   read_table.py xlsx FILE
#   read_table.py html FILE
import csv
import io
import json
import re
import sys
from html.parser import HTMLParser


def read_csv(separator, bom, path):
    with open(path, 'rb') as f:
        data = f.read()
    starts_with_bom = data.startswith(b'\xef\xbb\xbf')
    if starts_with_bom != (bom == 'BOM'):
        sys.exit('byte-order mark: expected %s' % bom)
    text = data.decode('utf-8-sig' if starts_with_bom else 'utf-8')
    # The text as it is, line breaks inside quotes included.
    rows = list(csv.reader(io.StringIO(text, newline=''), delimiter=separator, quotechar='"', doublequote=True,
                           strict=True))
    return [{'rows': rows}]


# openpyxl 3.0.9 leaves the escapes _xHHHH_ of a string cell as they are; a
# spreadsheet reads each as the character it names.
ESCAPE = re.compile(r'_x([0-9A-Fa-f]{4})_')


def decode(value):
    if isinstance(value, str):
        return ESCAPE.sub(lambda m: chr(int(m.group(1), 16)), value)
    return value


def read_xlsx(path):
    import openpyxl
    book = openpyxl.load_workbook(path)
    sheets = []
    for sheet in book.worksheets:
        rows = []
        for row in sheet.iter_rows(values_only=True):
            rows.append([decode(v) for v in row])
        header = next(sheet.iter_rows(max_row=1), ())
        sheets.append({'title': sheet.title, 'frozen': sheet.freeze_panes, 'rows': rows,
                       'boldHeader': all(c.font is not None and c.font.b for c in header)})
    return sheets


class TableParser(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.rows = []
        self.cell = None

    def handle_starttag(self, tag, attrs):
        if tag == 'tr':
            self.rows.append([])
        elif tag in ('td', 'th'):
            self.cell = ''
        elif tag == 'br' and self.cell is not None:
            self.cell += '\n'

    def handle_endtag(self, tag):
        if tag in ('td', 'th') and self.cell is not None:
            self.rows[-1].append(self.cell)
            self.cell = None

    def handle_data(self, data):
        if self.cell is not None:
            self.cell += data


def read_html(path):
    with open(path, encoding='utf-8') as f:
        parser = TableParser()
        parser.feed(f.read())
        parser.close()
    return [{'rows': parser.rows}]


def main():
    kind = sys.argv[1]
    if kind == 'csv':
        result = read_csv(sys.argv[2], sys.argv[3], sys.argv[4])
    elif kind == 'xlsx':
        result = read_xlsx(sys.argv[2])
    else:
        result = read_html(sys.argv[2])
    json.dump(result, sys.stdout, ensure_ascii=True)


main()
