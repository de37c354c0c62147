#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class QComboBox;
class RecordSession;

// The document list of the record editor: its entries name documents, one a
// line of the list file. Picking an entry copies the record that the editor
// was opened with into the one-row merge table Kampelorivandra_tab1_1 and
// opens the document, which may merge with that table.
class DocumentList {
public:
    // The list file, an absolute name of its own; tests point it at a fixture.
    static QString fileName();
    // Replaces the list file's name; returns the name that was in place.
    static QString setFileName(const QString& name);

    // The help text shown beside the list, line by line.
    static QStringList helpLines();
    // The list's text and its one entry until the list file is first read.
    static QString initialText();
    static QString initialEntry();

    // The lines of a list file's contents. A byte-order mark selects UTF-8 or
    // UTF-16; without one, text that is valid UTF-8 is read as UTF-8 and any
    // other as Windows-1252. Lines end at CR LF, LF or CR; a break at the end
    // starts no further line, so empty contents give no lines.
    static QStringList decode(const QByteArray& contents);
    // Reads the list file anew. Raises EngineError naming the file when
    // it cannot be opened.
    static QStringList readFile(const QString& name);

    // Replaces the entries of list, an editable combo box, by the lines of the
    // list file, in file order; the list's text stays as it was. When the file
    // cannot be read the error is raised and the list keeps entries and text.
    static void load(QComboBox& list);

    // Copies the record of the session's old-value column into the merge table
    // and opens entry with the desktop as owner. A statement that the engine
    // refuses raises EngineError and ends the merge there: nothing is inserted
    // or opened after it.
    static void mergeAndOpen(RecordSession& session, const QString& entry);
};
