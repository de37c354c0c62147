/*
 * Turns an .xlsx workbook into CSV lines on out. It opens the zip read-only, loads the shared
 * strings, finds each sheet's entry through the workbook's relationships, then streams each
 * sheet's rows through SheetRows. Every entry is read through readEntry, which bounds its inflated
 * size, and every XML token through step, which refuses a document type declaration. The shared
 * strings must be read before any sheet, since cells of type s index into them. Their vector must
 * also outlive the SheetRows that holds a reference to it. The first non-empty row of the first
 * sheet becomes the header, and a later sheet is read on only if its first row repeats it.
 */
#include "formats/WorkbookReader.h"

#include "copy/CopyError.h"
#include "data/engine/StorableText.h"
#include "formats/Csv.h"

#include <QByteArray>
#include <QXmlStreamReader>
#include <zip.h>

#include <memory>
#include <optional>
#include <vector>

namespace WorkbookReader {
namespace {

// Inflated bytes read per zip_fread call (64 KiB); the size checks run before each chunk is
// appended, so no more than one unchecked chunk is ever held.
constexpr zip_uint64_t kChunk = zip_uint64_t(1) << 16;

struct ZipCloser {
    // zip_discard closes the archive without writing anything back, which is all a read-only
    // archive needs.
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct EntryCloser {
    // The close's result is ignored; a failed read has already been raised by the n < 0 check in
    // readEntry.
    void operator()(zip_file_t* f) const { (void)zip_fclose(f); }
};

[[noreturn]] void refuse(const std::string& name, const std::string& why)
{
    // Every refusal is a Sheet error prefixed with the file's name, so the caller can tell a bad
    // workbook from a failure to write the rows (a Target error).
    throw CopyError(CopyError::Kind::Sheet, name + " cannot be read as a workbook: " + why);
}

// The entry's bytes, or nullopt where the workbook has no such entry. Its
// size is watched as it inflates, not only as the entry declares it.
std::optional<QByteArray> readEntry(zip_t* zip, const std::string& name, const std::string& entry)
{
    // A missing entry is not an error here; needEntry refuses it, while sharedStrings accepts its
    // absence.
    const zip_int64_t index = zip_name_locate(zip, entry.c_str(), 0);
    if (index < 0)
        return std::nullopt;
    zip_stat_t st;
    zip_stat_init(&st);
    // Both sizes are needed: the uncompressed one bounds the inflation, and the compressed one the
    // ratio.
    if (zip_stat_index(zip, zip_uint64_t(index), 0, &st) != 0 || (st.valid & ZIP_STAT_SIZE) == 0
        || (st.valid & ZIP_STAT_COMP_SIZE) == 0)
        refuse(name, entry + " has no size");
    // Too large means past kMaxEntryBytes, or, above kRatioFreeBytes, more than kMaxRatio times
    // the compressed size (a compressed size of 0 counts as 1). For example, 20 MiB from 10 KiB is
    // a ratio of 2048 and is refused, while 10 MiB passes at any ratio.
    const auto tooLarge = [&](zip_uint64_t size) {
        return size > kMaxEntryBytes
            || (size > kRatioFreeBytes && size / std::max<zip_uint64_t>(st.comp_size, 1) > kMaxRatio);
    };
    // The declared size is checked first, so an entry that admits to being too large is refused
    // before anything is inflated.
    if (tooLarge(st.size))
        refuse(name,
               entry + " would inflate to " + std::to_string(st.size) + " bytes from " + std::to_string(st.comp_size)
                   + " (a zip bomb?)");
    const std::unique_ptr<zip_file_t, EntryCloser> file(zip_fopen_index(zip, zip_uint64_t(index), 0));
    if (!file)
        refuse(name, entry + ": " + zip_strerror(zip));
    QByteArray bytes;
    // Reserving the declared size is bounded by the check above, and the loop never lets the data
    // grow past it.
    bytes.reserve(qsizetype(st.size));
    std::vector<char> chunk(kChunk);
    for (;;) {
        const zip_int64_t n = zip_fread(file.get(), chunk.data(), kChunk);
        if (n < 0)
            refuse(name, entry + ": " + zip_file_strerror(file.get()));
        if (n == 0)
            break;
        const zip_uint64_t total = zip_uint64_t(bytes.size()) + zip_uint64_t(n);
        // The running total is checked against the declared size as well as the bounds, because a
        // header can declare a small size while the data inflates far more.
        if (total > st.size || tooLarge(total))
            refuse(name,
                   entry + " inflates beyond the " + std::to_string(st.size) + " bytes it declares (a zip bomb?)");
        bytes.append(chunk.data(), qsizetype(n));
    }
    return bytes;
}

// Like readEntry, for an entry the workbook must have: a missing one is refused.
QByteArray needEntry(zip_t* zip, const std::string& name, const std::string& entry)
{
    std::optional<QByteArray> bytes = readEntry(zip, name, entry);
    if (!bytes)
        refuse(name, "it holds no " + entry);
    return std::move(*bytes);
}

// Reads the next token; a document type declaration (which could define
// entities that expand without end) is refused.
QXmlStreamReader::TokenType step(QXmlStreamReader& xml, const std::string& name, const std::string& entry)
{
    const QXmlStreamReader::TokenType t = xml.readNext();
    if (t == QXmlStreamReader::DTD)
        refuse(name, entry + " declares a document type, which a workbook has no need of");
    // Invalid means the XML is not well formed; the reader's error string goes into the message.
    if (t == QXmlStreamReader::Invalid)
        refuse(name, entry + ": " + xml.errorString().toStdString());
    return t;
}

// The text of the <t> elements of an <si> or <is> element (the reader on
// its start), phonetic runs left out; ends on its end element.
QString stringItem(QXmlStreamReader& xml, const std::string& name, const std::string& entry)
{
    QString text;
    // depth counts open elements from the item's own start (1), and the loop ends when the item's
    // end element brings it back to 0. phonetic holds the depth of an open rPh, or 0, so every t
    // inside an rPh is skipped.
    int depth = 1;
    int phonetic = 0;
    while (depth > 0) {
        const QXmlStreamReader::TokenType t = step(xml, name, entry);
        if (t == QXmlStreamReader::EndDocument)
            refuse(name, entry + " ends inside a string");
        if (t == QXmlStreamReader::StartElement) {
            ++depth;
            if (xml.name() == QLatin1String("rPh"))
                phonetic = depth;
            else if (xml.name() == QLatin1String("t") && phonetic == 0) {
                // IncludeChildElements gathers the text of any markup nested in the t instead of
                // failing on it.
                text += xml.readElementText(QXmlStreamReader::IncludeChildElements);
                --depth; // the text's end element is read with it
            }
        } else if (t == QXmlStreamReader::EndElement) {
            if (depth == phonetic)
                phonetic = 0;
            --depth;
        }
    }
    // The _xHHHH_ escapes are undone once, over the joined text of all runs.
    return unescape(text);
}

std::vector<QString> sharedStrings(zip_t* zip, const std::string& name)
{
    std::vector<QString> strings;
    const std::string entry = "xl/sharedStrings.xml";
    // A workbook without shared strings gives an empty list; any cell of type s is then refused as
    // naming a string the workbook lacks.
    const std::optional<QByteArray> bytes = readEntry(zip, name, entry);
    if (!bytes)
        return strings;
    QXmlStreamReader xml(*bytes);
    while (step(xml, name, entry) != QXmlStreamReader::EndDocument) {
        if (xml.isStartElement() && xml.name() == QLatin1String("si"))
            strings.push_back(stringItem(xml, name, entry));
    }
    return strings;
}

// The entries of the sheets, in the workbook's order.
std::vector<std::string> sheetEntries(zip_t* zip, const std::string& name)
{
    const std::string relsEntry = "xl/_rels/workbook.xml.rels";
    std::vector<std::pair<QString, QString>> targets;
    {
        // The relationships map each Id to an entry's path. They are gathered first because
        // workbook.xml names its sheets only by that id.
        const QByteArray rels = needEntry(zip, name, relsEntry);
        QXmlStreamReader xml(rels);
        while (step(xml, name, relsEntry) != QXmlStreamReader::EndDocument) {
            if (xml.isStartElement() && xml.name() == QLatin1String("Relationship"))
                targets.emplace_back(xml.attributes().value(QLatin1String("Id")).toString(),
                                     xml.attributes().value(QLatin1String("Target")).toString());
        }
    }
    std::vector<std::string> entries;
    const std::string bookEntry = "xl/workbook.xml";
    const QByteArray book = needEntry(zip, name, bookEntry);
    QXmlStreamReader xml(book);
    while (step(xml, name, bookEntry) != QXmlStreamReader::EndDocument) {
        if (!xml.isStartElement() || xml.name() != QLatin1String("sheet"))
            continue;
        QString id;
        // The attribute is matched by its local name, so the namespaced id is found whatever
        // prefix the document binds.
        for (const QXmlStreamAttribute& a : xml.attributes()) {
            if (a.name() == QLatin1String("id"))
                id = a.value().toString();
        }
        // Sheets follow the order of the sheet elements in workbook.xml, not the order of the
        // relationships.
        for (const auto& [rid, target] : targets) {
            if (rid != id)
                continue;
            // A target starting with / is a path from the archive's root, so
            // "/xl/worksheets/sheet1.xml" gives "xl/worksheets/sheet1.xml". Any other target is
            // taken relative to xl/, so "worksheets/sheet1.xml" gives the same entry.
            entries.push_back(target.startsWith(QLatin1Char('/')) ? target.mid(1).toStdString()
                                                                  : "xl/" + target.toStdString());
        }
    }
    if (entries.empty())
        refuse(name, "it names no sheet");
    return entries;
}

// The column of a cell reference such as "BC12", counted from 0; -1 when it names none.
int columnOf(QStringView reference)
{
    // Letters count in bijective base 26 (A=1 to Z=26): "BC12" gives 2*26+3 = 55, so column 54.
    // Only uppercase letters are read, and a fourth letter gives -1, so the last column read is
    // ZZZ.
    int column = 0;
    int letters = 0;
    for (const QChar c : reference) {
        if (c < QLatin1Char('A') || c > QLatin1Char('Z'))
            break;
        column = column * 26 + (c.unicode() - 'A' + 1);
        if (++letters > 3)
            return -1;
    }
    return letters == 0 ? -1 : column - 1;
}

std::string cellName(int column, long long row)
{
    std::string letters;
    // The inverse of columnOf: for column 54, c = 55 gives C (54 % 26 = 2), then c = 2 gives B,
    // giving "BC" followed by the row.
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        letters.insert(letters.begin(), char('A' + (c - 1) % 26));
    return letters + std::to_string(row);
}

// Writes the sheets' rows to out as CSV lines, keeping the first sheet's header to recognise
// continuation sheets. It holds the shared strings by reference, so the caller must keep them
// alive for as long as it reads.
class SheetRows {
public:
    SheetRows(std::string name, std::ostream& out, const std::vector<QString>& strings)
        : name_(std::move(name))
        , out_(out)
        , strings_(strings)
    {
    }

    // On the first sheet (first true), the first non-empty row becomes the header. On a later
    // sheet that row must equal the header and is dropped; otherwise the rest of that sheet is not
    // read.
    void read(zip_t* zip, const std::string& entry, bool first)
    {
        const QByteArray bytes = needEntry(zip, name_, entry);
        QXmlStreamReader xml(bytes);
        bool firstRow = true;
        long long rowNumber = 0;
        std::vector<QString> cells;
        while (step(xml, name_, entry) != QXmlStreamReader::EndDocument) {
            if (!xml.isStartElement() || xml.name() != QLatin1String("row"))
                continue;
            const QStringView r = xml.attributes().value(QLatin1String("r"));
            // A row without r follows the one before it, so the numbers are the sheet's own, and
            // rows the sheet skips show as gaps.
            rowNumber = r.isEmpty() ? rowNumber + 1 : r.toLongLong();
            readRow(xml, entry, rowNumber, cells);
            bool empty = true;
            for (const QString& c : cells)
                empty = empty && c.isEmpty();
            // A row whose cells are all empty, or that has none, is skipped and never counts as
            // the first row.
            if (empty)
                continue;
            // Trailing empty cells are dropped, so a header compares equal however many empty
            // cells a sheet writes after it.
            while (!cells.empty() && cells.back().isEmpty())
                cells.pop_back();
            if (firstRow) {
                firstRow = false;
                if (first) {
                    // The header is kept and then written like any other row, so the CSV starts
                    // with it.
                    header_ = cells;
                } else {
                    // return ends only this sheet; toCsv still reads the sheets after it.
                    if (cells != header_)
                        return; // another table: not part of these records
                    continue;
                }
            }
            write(rowNumber, cells);
        }
    }

private:
    void readRow(QXmlStreamReader& xml, const std::string& entry, long long rowNumber, std::vector<QString>& cells)
    {
        // cells is reused across rows to keep its allocation. next is the lowest column the next
        // cell may take, and depth counts open elements other than c within the row.
        cells.clear();
        int next = 0;
        int depth = 1;
        while (depth > 0) {
            const QXmlStreamReader::TokenType t = step(xml, name_, entry);
            if (t == QXmlStreamReader::EndDocument)
                refuse(name_, entry + " ends inside row " + std::to_string(rowNumber));
            if (t == QXmlStreamReader::EndElement) {
                --depth;
                continue;
            }
            if (t != QXmlStreamReader::StartElement)
                continue;
            // Other elements are only tracked for depth. A c is consumed whole by cellValue, which
            // ends on its end element, so it does not raise depth.
            if (xml.name() != QLatin1String("c")) {
                ++depth;
                continue;
            }
            const QXmlStreamAttributes a = xml.attributes();
            const QStringView ref = a.value(QLatin1String("r"));
            const int column = ref.isEmpty() ? next : columnOf(ref);
            // Columns must strictly increase. A repeated or earlier reference, or one columnOf
            // cannot read, is refused rather than overwriting a cell.
            if (column < 0 || column < next)
                refuse(name_, entry + ": row " + std::to_string(rowNumber) + " has a cell out of order");
            next = column + 1;
            const QString type = a.value(QLatin1String("t")).toString();
            QString value = cellValue(xml, entry, type, rowNumber);
            // Each value is checked where its column and row are known, so the message can name
            // the cell, such as C5.
            if (const std::optional<StorableText::Refusal> refusal = StorableText::check(value))
                throw CopyError(
                    CopyError::Kind::Sheet,
                    name_ + ": cell " + cellName(column, rowNumber) + " holds "
                        + (refusal->problem == StorableText::Problem::Nul ? "the character NUL" : "half of a character")
                        + " at position " + std::to_string(refusal->position) + ", which cannot be stored");
            // Cells skipped between references stay empty strings, so each field keeps its
            // column's place.
            if (size_t(column) >= cells.size())
                cells.resize(size_t(column) + 1);
            cells[size_t(column)] = std::move(value);
        }
    }

    // The value of a cell (the reader on its start), ending on its end.
    QString cellValue(QXmlStreamReader& xml, const std::string& entry, const QString& type, long long rowNumber)
    {
        QString value;
        int depth = 1;
        while (depth > 0) {
            const QXmlStreamReader::TokenType t = step(xml, name_, entry);
            if (t == QXmlStreamReader::EndDocument)
                refuse(name_, entry + " ends inside row " + std::to_string(rowNumber));
            if (t == QXmlStreamReader::EndElement) {
                --depth;
            } else if (t == QXmlStreamReader::StartElement) {
                if (xml.name() == QLatin1String("v")) {
                    // readElementText leaves the reader on v's end element, so depth is not raised
                    // for v; the same holds for is, through stringItem.
                    value = xml.readElementText();
                } else if (xml.name() == QLatin1String("is")) {
                    value = stringItem(xml, name_, entry);
                } else {
                    ++depth;
                }
            }
        }
        // For type s the value is an index into the shared strings, which are already unescaped; a
        // value that is not a number, or an index past the end, is refused.
        if (type == QLatin1String("s")) {
            bool ok = false;
            const qulonglong index = value.toULongLong(&ok);
            if (!ok || index >= strings_.size())
                refuse(name_, entry + ": row " + std::to_string(rowNumber) + " names a string the workbook lacks");
            return strings_[index];
        }
        // A cached formula string (str) still carries its escapes. Inline strings were already
        // unescaped by stringItem, and numbers, booleans and other values are returned as written.
        if (type == QLatin1String("str"))
            return unescape(value);
        return value;
    }

    void write(long long rowNumber, const std::vector<QString>& cells)
    {
        // line_ is reused for every row so its buffer is allocated once.
        line_.clear();
        line_ += std::to_string(rowNumber);
        // Every line has at least as many fields as the header, with short rows padded by empty
        // fields. A row longer than the header keeps its extra fields.
        const size_t width = std::max(cells.size(), header_.size());
        for (size_t i = 0; i < width; ++i) {
            line_ += ',';
            const QByteArray utf8 = i < cells.size() ? cells[i].toUtf8() : QByteArray();
            Csv::appendField(line_, std::string_view(utf8.constData(), size_t(utf8.size())), Csv::Form::Plain, ',');
        }
        line_ += "\r\n";
        out_.write(line_.data(), std::streamsize(line_.size()));
        // The stream is checked after each line, so a failed write stops the reading at once with
        // a Target error.
        if (!out_)
            throw CopyError(CopyError::Kind::Target, name_ + ": its rows cannot be written down (is the disk full?)");
    }

    std::string name_;
    std::ostream& out_;
    const std::vector<QString>& strings_;
    std::vector<QString> header_;
    std::string line_;
};

bool isHex(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
        || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

} // namespace

QString unescape(QStringView text)
{
    // Text without _x, the common case, is returned unchanged.
    if (!text.contains(QLatin1String("_x")))
        return text.toString();
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // An escape is _x, four hex digits and _, seven units starting at i; i + 6 < size keeps
        // the closing underscore inside the text.
        if (text[i] == QLatin1Char('_') && i + 6 < text.size() && text[i + 1] == QLatin1Char('x')
            && text[i + 6] == QLatin1Char('_') && isHex(text[i + 2]) && isHex(text[i + 3]) && isHex(text[i + 4])
            && isHex(text[i + 5])) {
            // Each escape gives one UTF-16 unit, so a character outside the BMP needs two escapes.
            // _x005F_ gives an underscore, and since the scan resumes after that escape,
            // "_x005F_x0041_" reads back as "_x0041_".
            out += QChar(char16_t(text.mid(i + 2, 4).toUShort(nullptr, 16)));
            // Together with the loop's ++i, this skips all seven units of the escape.
            i += 6;
        } else {
            out += text[i];
        }
    }
    return out;
}

void toCsv(const std::string& path, const std::string& name, std::ostream& out)
{
    int error = 0;
    // zip_open reports a failure only as a code, which is turned into text through a zip_error_t.
    const std::unique_ptr<zip_t, ZipCloser> zip(zip_open(path.c_str(), ZIP_RDONLY, &error));
    if (!zip) {
        zip_error_t e;
        zip_error_init_with_code(&e, error);
        const std::string why = zip_error_strerror(&e);
        zip_error_fini(&e);
        refuse(name, why);
    }
    const std::vector<QString> strings = sharedStrings(zip.get(), name);
    SheetRows rows(name, out, strings);
    bool first = true;
    // first is true only for the first entry that sheetEntries gives.
    for (const std::string& entry : sheetEntries(zip.get(), name)) {
        rows.read(zip.get(), entry, first);
        first = false;
    }
    // The final flush is checked too, since buffered lines may fail to write only now.
    out.flush();
    if (!out)
        throw CopyError(CopyError::Kind::Target, name + ": its rows cannot be written down (is the disk full?)");
}

} // namespace WorkbookReader
