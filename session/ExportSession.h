#pragma once

#include "formats/Export.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

class BrowseSession;
class DataSource;
class Query;
class Snapshot;

// What the browser's Export… and copying of rows do, without a window: they
// write what the grid shows (its search, filter and order; every column of
// its result under its name, the notes too though the grid shows them in a
// column of no width) into a file, or put chosen rows on the clipboard as a
// table. It returns what the user is told, which the window shows.
class ExportSession {
public:
    // The most rows copied without asking first: more is a file's work.
    static constexpr int kCopyWithoutAsking = 100000;

    // What an export came to.
    struct Outcome {
        enum class Kind {
            Written, // the file is there, whole
            Stopped, // the user stopped it; no file was left
            Unfit,   // a workbook cannot hold some texts; nothing was written, CSV can
            Failed,  // the file could not be written, or the rows not read
        };
        Kind kind = Kind::Written;
        long long records = 0; // written, for Written
        QString message;       // what the user is told
        QString details;       // the system's or library's words, for Failed
    };

    // The rows the grid shows, as rows (the grid's data source) holds them
    // and browse orders them; a column named as one of the grid's fields but
    // for the letters' case (as a server names them) is written under the
    // field's name. Both must outlive the session.
    ExportSession(DataSource& rows, BrowseSession& browse);

    // The form a file name asks for with the plain choice; nullopt for a name
    // that ends in no known extension.
    static std::optional<Export::Form> formFor(const QString& path, bool plain);
    // The question before a file is replaced.
    static QString replaceQuestion(const QString& path);
    // The sentence for a name with no known extension.
    static QString unknownExtension(const QString& path);

    // Writes every row the grid shows, in its order, after a header of its
    // columns, into path in the form its name and plain ask for; an existing
    // file only with replace. progress is told and may stop it.
    Outcome exportTo(const QString& path, bool plain, bool replace, const Export::Progress& progress = {});

    // The rows at the grid's places given (in the order given), as the
    // clipboard takes them: tab-separated text and an HTML table, both UTF-8.
    struct Copied {
        QByteArray text;
        QByteArray html;
    };
    Copied copyRows(const std::vector<int>& places) const;
    // The text of the named field of the row at the grid's place, whole;
    // empty for a missing value or where there is none.
    QString cellText(int place, const QString& field) const;
    // The question before more than kCopyWithoutAsking rows are copied.
    static QString copyQuestion(qsizetype rows);

private:
    // The column names of rows, as the file's header writes them.
    std::vector<std::string> headerOf(const Snapshot& rows) const;

    Query& grid_;
    QStringList fields_;
    BrowseSession& browse_;
};
