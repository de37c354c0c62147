#include "data/sqlite/SqliteEngine.h"

#include "data/engine/EngineError.h"
#include "data/engine/FileKind.h"
#include "data/engine/HistoryTable.h"
#include "data/engine/PreparedStatement.h"
#include "data/engine/StatementWatch.h"
#include "data/engine/UserName.h"
#include "data/sqlite/UnicodeLike.h"
#include "store/Snapshot.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <iterator>
#include <new>
#include <optional>

// The reading rule's state: armed while a statement with Access::ReadOnly is
// prepared or run, and what it refused first since it was armed.
struct ReadingRule {
    bool armed = false;
    QString refused;
};

namespace {

// The file could not be opened: the engine's words.
EngineError openError(const QString& message)
{
    return EngineError::fromEngine(EngineError::Kind::CannotOpen, message);
}

QString messageOf(sqlite3* db)
{
    return QString::fromUtf8(sqlite3_errmsg(db));
}

// The file that path names, links followed; path itself when there is none.
QString realPath(const QString& path)
{
    const QString real = QFileInfo(path).canonicalFilePath();
    return real.isEmpty() ? path : real;
}

// A database file of the older format where the program's database should
// be, named where it lies (links followed).
EngineError jetFileError(const QString& path)
{
    return EngineError::fromEngine(EngineError::Kind::OldFormat, {}, {realPath(path)});
}

// The functions that a statement under the reading rule may call: SQLite's
// own that only compute a value from their arguments (or read the
// connection's counters and the library's version), and the program's LIKE.
// Every other function is refused: load_extension, fts3_tokenizer, and any
// that a later library adds, until it is named here.
constexpr const char* kComputingFunctions[] = {
    // core
    "abs", "char", "changes", "coalesce", "concat", "concat_ws", "format", "glob", "hex", "if", "ifnull", "iif",
    "instr", "last_insert_rowid", "length", "like", "likelihood", "likely", "lower", "ltrim", "max", "min", "nullif",
    "octet_length", "printf", "quote", "random", "randomblob", "replace", "round", "rtrim", "sign", "soundex",
    "sqlite_compileoption_get", "sqlite_compileoption_used", "sqlite_offset", "sqlite_source_id", "sqlite_version",
    "substr", "substring", "total_changes", "trim", "typeof", "unhex", "unicode", "unistr", "unistr_quote", "unlikely",
    "upper", "zeroblob",
    // dates and times
    "current_date", "current_time", "current_timestamp", "date", "datetime", "julianday", "strftime", "time",
    "timediff", "unixepoch",
    // aggregates and window functions
    "avg", "count", "cume_dist", "dense_rank", "first_value", "group_concat", "lag", "last_value", "lead", "median",
    "nth_value", "ntile", "percent_rank", "percentile", "percentile_cont", "percentile_disc", "rank", "row_number",
    "string_agg", "sum", "total",
    // mathematics
    "acos", "acosh", "asin", "asinh", "atan", "atan2", "atanh", "ceil", "ceiling", "cos", "cosh", "degrees", "exp",
    "floor", "ln", "log", "log10", "log2", "mod", "pi", "pow", "power", "radians", "sin", "sinh", "sqrt", "tan", "tanh",
    "trunc",
    // JSON, and its operators -> and ->>
    "->", "->>", "json", "json_array", "json_array_length", "json_error_position", "json_extract", "json_group_array",
    "json_group_object", "json_insert", "json_object", "json_patch", "json_pretty", "json_quote", "json_remove",
    "json_replace", "json_set", "json_type", "json_valid", "jsonb", "jsonb_array", "jsonb_extract", "jsonb_group_array",
    "jsonb_group_object", "jsonb_insert", "jsonb_object", "jsonb_patch", "jsonb_remove", "jsonb_replace", "jsonb_set"};

bool onlyComputes(const char* function)
{
    return function != nullptr
        && std::any_of(std::begin(kComputingFunctions), std::end(kComputingFunctions),
                       [&](const char* name) { return sqlite3_stricmp(name, function) == 0; });
}

// What the reading rule refused, in SQL's words: "PRAGMA locking_mode",
// "DELETE FROM Kampelorivandra_tab1", "the function load_extension".
QString describeAction(int action, const char* first, const char* second)
{
    struct Named {
        const char* words;
        int action;
        bool bySecond; // named by the second argument, not the first
    };
    static constexpr Named kNamed[] = {
        {"CREATE INDEX", SQLITE_CREATE_INDEX, false},
        {"CREATE TABLE", SQLITE_CREATE_TABLE, false},
        {"CREATE TEMP INDEX", SQLITE_CREATE_TEMP_INDEX, false},
        {"CREATE TEMP TABLE", SQLITE_CREATE_TEMP_TABLE, false},
        {"CREATE TEMP TRIGGER", SQLITE_CREATE_TEMP_TRIGGER, false},
        {"CREATE TEMP VIEW", SQLITE_CREATE_TEMP_VIEW, false},
        {"CREATE TRIGGER", SQLITE_CREATE_TRIGGER, false},
        {"CREATE VIEW", SQLITE_CREATE_VIEW, false},
        {"DELETE FROM", SQLITE_DELETE, false},
        {"DROP INDEX", SQLITE_DROP_INDEX, false},
        {"DROP TABLE", SQLITE_DROP_TABLE, false},
        {"DROP TEMP INDEX", SQLITE_DROP_TEMP_INDEX, false},
        {"DROP TEMP TABLE", SQLITE_DROP_TEMP_TABLE, false},
        {"DROP TEMP TRIGGER", SQLITE_DROP_TEMP_TRIGGER, false},
        {"DROP TEMP VIEW", SQLITE_DROP_TEMP_VIEW, false},
        {"DROP TRIGGER", SQLITE_DROP_TRIGGER, false},
        {"DROP VIEW", SQLITE_DROP_VIEW, false},
        {"INSERT INTO", SQLITE_INSERT, false},
        {"PRAGMA", SQLITE_PRAGMA, false},
        {"", SQLITE_TRANSACTION, false}, // BEGIN, COMMIT or ROLLBACK
        {"UPDATE", SQLITE_UPDATE, false},
        {"ATTACH", SQLITE_ATTACH, false},
        {"DETACH", SQLITE_DETACH, false},
        {"ALTER TABLE", SQLITE_ALTER_TABLE, true},
        {"REINDEX", SQLITE_REINDEX, false},
        {"ANALYZE", SQLITE_ANALYZE, false},
        {"CREATE VIRTUAL TABLE", SQLITE_CREATE_VTABLE, false},
        {"DROP VIRTUAL TABLE", SQLITE_DROP_VTABLE, false},
        {"the function", SQLITE_FUNCTION, true},
        {"SAVEPOINT", SQLITE_SAVEPOINT, true},
    };
    for (const Named& named : kNamed) {
        if (named.action != action)
            continue;
        const char* name = named.bySecond ? second : first;
        QString words = QString::fromUtf8(named.words);
        if (name != nullptr && *name != '\0')
            words += (words.isEmpty() ? QString() : QStringLiteral(" ")) + QString::fromUtf8(name);
        return words;
    }
    return QStringLiteral("an action of code %1").arg(action);
}

// SQLite's authorizer: while the rule is armed, lets through what reads and
// refuses everything else, naming the first refusal; the program's own
// statements, prepared while it is not armed, are let through.
int authorize(void* context, int action, const char* first, const char* second, const char* /*database*/,
              const char* /*trigger*/)
{
    auto* rule = static_cast<ReadingRule*>(context);
    if (!rule->armed)
        return SQLITE_OK;
    switch (action) {
    case SQLITE_SELECT:
    case SQLITE_READ:
    case SQLITE_RECURSIVE:
        return SQLITE_OK;
    case SQLITE_FUNCTION:
        if (onlyComputes(second))
            return SQLITE_OK;
        break;
    default:
        break;
    }
    if (rule->refused.isEmpty())
        rule->refused = describeAction(action, first, second);
    return SQLITE_DENY;
}

// Arms the reading rule for the statements prepared and run in its lifetime;
// does nothing for a null rule.
class UnderRule {
public:
    explicit UnderRule(ReadingRule* rule)
        : rule_(rule)
    {
        if (rule_ != nullptr) {
            rule_->armed = true;
            rule_->refused.clear();
        }
    }
    ~UnderRule()
    {
        if (rule_ != nullptr)
            rule_->armed = false;
    }
    UnderRule(const UnderRule&) = delete;
    UnderRule& operator=(const UnderRule&) = delete;

private:
    ReadingRule* rule_;
};

// What a failed step raises: the kind of its result code with the engine's
// own words; a database this user may only read names its file, links
// followed, as the subject.
EngineError stepError(sqlite3* db)
{
    const int code = sqlite3_extended_errcode(db);
    const EngineError::Kind kind = SqliteEngine::kindOf(code);
    const bool readOnly = kind == EngineError::Kind::ReadOnly || kind == EngineError::Kind::ReadOnlyFolder;
    return EngineError::fromEngine(kind, messageOf(db),
                                   readOnly ? QStringList{realPath(QString::fromUtf8(sqlite3_db_filename(db, "main")))}
                                            : QStringList());
}

// Whether text holds nothing but blanks, line breaks, semicolons and comments.
bool onlyTrivia(const char* p)
{
    while (*p) {
        if (*p == ';' || *p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == '\f' || *p == '\v') {
            ++p;
        } else if (p[0] == '-' && p[1] == '-') {
            while (*p && *p != '\n')
                ++p;
        } else if (p[0] == '/' && p[1] == '*') {
            const char* end = std::strstr(p + 2, "*/");
            if (!end)
                return true;
            p = end + 2;
        } else {
            return false;
        }
    }
    return true;
}

bool isIdentifierStart(unsigned char c)
{
    return std::isalpha(c) || c == '_' || (c & 0x80);
}

bool isIdentifierPart(unsigned char c)
{
    return std::isalnum(c) || c == '_' || (c & 0x80);
}

// A result column that is an expression without a name of its own: SQLite then
// names it after the expression's text, which is no plain identifier.
bool isUnnamedExpression(sqlite3_stmt* stmt, int column)
{
    if (sqlite3_column_origin_name(stmt, column) != nullptr)
        return false;
    const char* name = sqlite3_column_name(stmt, column);
    if (name == nullptr || *name == '\0' || !isIdentifierStart(static_cast<unsigned char>(*name)))
        return true;
    for (const char* c = name; *c; ++c)
        if (!isIdentifierPart(static_cast<unsigned char>(*c)))
            return true;
    return false;
}

// The bytes of a value of length bytes that SQLite made. SQLite gives no
// pointer for an empty value, and none either when making the bytes ran out
// of memory (a zeroblob() expanded, a text given its terminating NUL, a
// number written as digits), which it reports by no other sign: that raises
// std::bad_alloc, which the query reports as memory running out, instead of
// the value being kept as empty. A number always has digits.
const char* madeBytes(const char* bytes, size_t length, int type)
{
    if (bytes == nullptr && (length > 0 || type == SQLITE_FLOAT))
        throw std::bad_alloc();
    return bytes;
}

// Appends column c of the statement's current row with its bytes exactly as
// stored: a BLOB as its bytes, text as its bytes (valid UTF-8 or not), a number
// as SQLite's decimal text (an integer's digits written here, as SQLite writes
// them, which spares it making the text). The column is read as one value,
// which a connection without mutexes may do (SqliteEngine's constructor). The
// length is asked for before the bytes: SQLite knows it before it makes them.
void appendCell(Snapshot& snapshot, sqlite3_stmt* s, int c)
{
    sqlite3_value* value = sqlite3_column_value(s, c);
    const int type = sqlite3_value_type(value);
    switch (type) {
    case SQLITE_NULL:
        snapshot.appendNull();
        return;
    case SQLITE_INTEGER: {
        char digits[24];
        const auto written = std::to_chars(digits, digits + sizeof digits, sqlite3_value_int64(value));
        // A 64-bit integer takes at most 20 characters; the bound also tells the
        // optimiser so, which otherwise warns of a copy past the array.
        const size_t length = std::min(size_t(written.ptr - digits), sizeof digits);
        snapshot.append(Snapshot::Kind::Integer, digits, length);
        return;
    }
    case SQLITE_BLOB: {
        const size_t length = size_t(sqlite3_value_bytes(value));
        const auto* bytes = static_cast<const char*>(sqlite3_value_blob(value));
        snapshot.append(Snapshot::Kind::Blob, madeBytes(bytes, length, type), length);
        return;
    }
    default: {
        const size_t length = size_t(sqlite3_value_bytes(value));
        const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
        snapshot.append(type == SQLITE_FLOAT ? Snapshot::Kind::Real : Snapshot::Kind::Text,
                        madeBytes(text, length, type), length);
        return;
    }
    }
}

class SqlitePrepared : public PreparedStatement {
public:
    // rule: the reading rule that the statement runs under, null for none.
    SqlitePrepared(SqliteEngine& engine, SqliteStatement statement, Engine::Access access, ReadingRule* rule)
        : engine_(engine)
        , db_(engine.handle())
        , statement_(std::move(statement))
        , access_(access)
        , rule_(rule)
    {
    }

    bool returnsRows() const override { return sqlite3_column_count(statement_.get()) > 0; }
    bool readOnly() const override { return sqlite3_stmt_readonly(statement_.get()) != 0; }

    qint64 run() override
    {
        const UnderRule under(rule_);
        const SqliteEngine::Steps steps(engine_, deadline());
        const sqlite3_int64 before = sqlite3_total_changes64(db_);
        int rc = SQLITE_ROW;
        while ((rc = sqlite3_step(statement_.get())) == SQLITE_ROW) { }
        if (rc != SQLITE_DONE)
            throw refusal().value_or(steps.failure(stepError(db_)));
        return sqlite3_total_changes64(db_) - before;
    }

    void readInto(Snapshot& snapshot) override
    {
        while (!readSome(snapshot, SIZE_MAX)) { }
    }

    void appendInto(Snapshot& snapshot) override
    {
        if (snapshot.columnNames() != columnNames())
            throw EngineError(otherColumnsRefusal());
        appends_ = true;
        while (!readSome(snapshot, SIZE_MAX)) { }
    }

    bool readSome(Snapshot& snapshot, size_t maxRows) override
    {
        // A step prepares the statement anew when the schema changed since,
        // again under the rule.
        const UnderRule under(rule_);
        sqlite3_stmt* s = statement_.get();
        const int columns = sqlite3_column_count(s);
        if (!started_)
            deadline_ = deadline();
        const SqliteEngine::Steps steps(engine_, deadline_);
        if (!started_) {
            // The first step takes the read lock: when it fails (another copy
            // holds the file), the snapshot still holds what it held.
            step_ = sqlite3_step(s);
            if (step_ != SQLITE_ROW && step_ != SQLITE_DONE)
                throw stepFailure(steps);
            // Rows that follow those of a statement before keep them.
            if (!appends_)
                snapshot.reset(columnNames());
            started_ = true;
        }
        for (size_t n = 0; step_ == SQLITE_ROW && n < maxRows; ++n) {
            for (int c = 0; c < columns; ++c)
                appendCell(snapshot, s, c);
            step_ = sqlite3_step(s);
        }
        if (step_ != SQLITE_ROW && step_ != SQLITE_DONE)
            throw stepFailure(steps);
        return step_ == SQLITE_DONE;
    }

private:
    // What a failed step raises: the reading rule's refusal, std::bad_alloc
    // when SQLite ran out of memory (which the query reports as such), or
    // what the steps' watch makes of the step's error.
    EngineError stepFailure(const SqliteEngine::Steps& steps) const
    {
        if (std::optional<EngineError> refused = refusal())
            return *refused;
        if ((step_ & 0xff) == SQLITE_NOMEM)
            throw std::bad_alloc();
        return steps.failure(stepError(db_));
    }

    // The error of a step that the reading rule stopped (a statement that
    // SQLite prepares while the step runs, as a table of a PRAGMA does, or
    // the statement itself prepared anew); nullopt for any other failure.
    std::optional<EngineError> refusal() const
    {
        if (rule_ == nullptr || rule_->refused.isEmpty())
            return std::nullopt;
        return EngineError(EngineError::Kind::ChangeRefused, Engine::readOnlyRefusal(rule_->refused));
    }

    // The result's column names, an unnamed expression column named Expr1000,
    // Expr1001, ... in order.
    QStringList columnNames() const
    {
        sqlite3_stmt* s = statement_.get();
        const int columns = sqlite3_column_count(s);
        QStringList names;
        names.reserve(columns);
        int expressionNumber = 1000;
        for (int c = 0; c < columns; ++c) {
            if (isUnnamedExpression(s, c))
                names.append(QStringLiteral("Expr%1").arg(expressionNumber++));
            else
                names.append(QString::fromUtf8(sqlite3_column_name(s, c)));
        }
        return names;
    }

    // The time by which a statement that starts now must end: none for one
    // that may write; raises when a watched run leaves it no time to start.
    std::optional<SqliteEngine::Deadline> deadline() const
    {
        if (access_ != Engine::Access::ReadOnly)
            return std::nullopt;
        return SqliteEngine::Deadline::clock::now() + engine_.startReadingStatement();
    }

    SqliteEngine& engine_;
    sqlite3* db_;
    SqliteStatement statement_;
    Engine::Access access_;
    ReadingRule* rule_;
    std::optional<SqliteEngine::Deadline> deadline_; // a reader's, fixed at its first step
    bool started_ = false;
    bool appends_ = false; // its rows follow those the snapshot holds (appendInto())
    int step_ = SQLITE_OK; // what the last step gave: SQLITE_ROW for a row not yet appended
};

} // namespace

SqliteEngine::SqliteEngine(const QString& path)
    : rule_(std::make_unique<ReadingRule>())
{
    sqlite3* raw = nullptr;
    // READWRITE without CREATE: a missing file is an error, never a new empty database.
    // NOMUTEX: one thread uses the connection, so the engine takes no lock on
    // each call, and a column's value may be read through sqlite3_value_*()
    // (without mutexes there is no difference between protected values and
    // the unprotected one that sqlite3_column_value() gives).
    const int rc
        = sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    SqliteDb db(raw);
    if (rc != SQLITE_OK) {
        if (FileKind::of(QFile::encodeName(path).toStdString()).isJet())
            throw jetFileError(path);
        throw openError(db ? messageOf(db.get()) : QString::fromUtf8(sqlite3_errstr(rc)));
    }
    sqlite3_extended_result_codes(db.get(), 1);
    sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);
    if (UnicodeLike::install(db.get()) != SQLITE_OK)
        throw openError(messageOf(db.get()));
    if (sqlite3_set_authorizer(db.get(), authorize, rule_.get()) != SQLITE_OK)
        throw openError(messageOf(db.get()));
    // Called every few steps of the engine's program, which is how a reader's
    // time limit and the waits of a watched run reach a statement that runs.
    sqlite3_progress_handler(db.get(), kProgressSteps, &SqliteEngine::onProgress, this);

    // A file that is not a database opens without complaint; reading its schema
    // tells at once, so that the error comes where the connection is opened.
    char* err = nullptr;
    if (sqlite3_exec(db.get(), "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, &err) != SQLITE_OK) {
        const QString message = QString::fromUtf8(err ? err : sqlite3_errmsg(db.get()));
        sqlite3_free(err);
        if (FileKind::of(QFile::encodeName(path).toStdString()).isJet())
            throw jetFileError(path);
        if (sqlite3_extended_errcode(db.get()) == SQLITE_NOTADB)
            throw EngineError::fromEngine(EngineError::Kind::NotADatabase, message);
        throw openError(message);
    }
    db_ = std::move(db);
}

SqliteEngine::~SqliteEngine() = default;

SqliteStatement SqliteEngine::prepareOne(const QString& command, QString& error, QString* refused, int* failedCode)
{
    if (failedCode != nullptr)
        *failedCode = 0;
    sqlite3* db = db_.get();
    const QByteArray utf8 = command.toUtf8();
    // SQLite reads a statement up to its first NUL; one inside the text would
    // silently cut it short.
    if (utf8.size() != qsizetype(std::strlen(utf8.constData()))) {
        error = QStringLiteral("The statement holds the character NUL, which cannot be stored; nothing was run.");
        return {};
    }
    const char* sqlText = utf8.constData();
    const char* tail = nullptr;
    SqliteStatement stmt;
    // Leading empty statements (a lone ";") are skipped.
    const UnderRule under(refused != nullptr ? rule_.get() : nullptr);
    while (!stmt && *sqlText) {
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v2(db, sqlText, -1, &raw, &tail) != SQLITE_OK) {
            error = messageOf(db);
            if (refused != nullptr)
                *refused = rule_->refused;
            if (failedCode != nullptr)
                *failedCode = sqlite3_extended_errcode(db);
            return {};
        }
        stmt.reset(raw);
        if (!stmt && tail == sqlText)
            break;
        sqlText = tail;
    }
    if (!stmt) {
        error = QStringLiteral("The statement text is empty.");
        return {};
    }
    if (!onlyTrivia(tail)) {
        error = QStringLiteral("Characters found after end of SQL statement.");
        return {};
    }
    return stmt;
}

bool SqliteEngine::onlyReads(sqlite3_stmt* statement)
{
    // Transaction control, ATTACH and DETACH count as reading for SQLite, yet
    // change what the connection does (ATTACH even creates files), and a
    // PRAGMA acts while it is prepared: the reading rule refuses them. What
    // it has no word for (VACUUM INTO, which writes a file) shows no result:
    // only statements with a result to show are let through.
    return sqlite3_stmt_readonly(statement) != 0 && sqlite3_column_count(statement) > 0;
}

std::unique_ptr<PreparedStatement> SqliteEngine::prepare(const QString& command, Access access)
{
    refuseWhileWaiting();
    const bool reading = access == Access::ReadOnly;
    QString error;
    QString refused;
    int failedCode = 0;
    SqliteStatement stmt = prepareOne(command, error, reading ? &refused : nullptr, &failedCode);
    if (!refused.isEmpty())
        throw EngineError(EngineError::Kind::ChangeRefused, readOnlyRefusal(refused));
    if (!stmt && failedCode != 0)
        throw EngineError::fromEngine(kindOf(failedCode, Stage::Prepare), error);
    if (!stmt)
        throw EngineError(error);
    if (reading && !onlyReads(stmt.get()))
        throw EngineError(EngineError::Kind::ChangeRefused, readOnlyRefusal());
    return std::make_unique<SqlitePrepared>(*this, std::move(stmt), access, reading ? rule_.get() : nullptr);
}

bool SqliteEngine::couldChange(const QString& command, QString& refused)
{
    refuseWhileWaiting();
    QString error;
    refused.clear();
    const SqliteStatement stmt = prepareOne(command, error, &refused);
    return !refused.isEmpty() || (stmt && !onlyReads(stmt.get()));
}

bool SqliteEngine::wholeNumberIds(const QString& table)
{
    // Selecting the rowid names as its origin the column that is the rowid
    // under a name of its own: Id exactly when Id is the rowid, a whole number
    // in every record. A table without rowid does not prepare. Stepping it
    // (for no row) prepares it again when another connection changed the
    // tables since this one read them.
    QString quotedTable = table;
    quotedTable.replace(u'"', QStringLiteral("\"\""));
    QString error;
    const SqliteStatement stmt
        = prepareOne(QStringLiteral("SELECT rowid FROM \"%1\" LIMIT 0").arg(quotedTable), error, nullptr);
    if (!stmt)
        return false;
    if (const int rc = sqlite3_step(stmt.get()); rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw stepError(db_.get());
    const char* origin = sqlite3_column_origin_name(stmt.get(), 0);
    return origin != nullptr && QString::fromUtf8(origin).compare(QStringLiteral("Id"), Qt::CaseInsensitive) == 0;
}

std::optional<qint64> SqliteEngine::lastInsertId()
{
    const sqlite3_int64 rowid = sqlite3_last_insert_rowid(db_.get());
    return rowid != 0 ? std::optional<qint64>(rowid) : std::nullopt;
}

void SqliteEngine::execOwn(const char* sql)
{
    refuseWhileWaiting();
    if (sqlite3_exec(db_.get(), sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw stepError(db_.get());
}

std::optional<sqlite3_int64> SqliteEngine::highestChange()
{
    QString error;
    for (int look = 0; look < 2; ++look) {
        if (!highestChange_) {
            highestChange_ = prepareOne(QStringLiteral("SELECT max(Change) FROM Kampelorivandra_hist"), error, nullptr);
            if (!highestChange_) {
                // Not in this connection's list of tables, which may be older
                // than the file's: the file's own list says.
                const SqliteStatement listed = prepareOne(
                    QStringLiteral("SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name = '%1'")
                        .arg(QLatin1String(HistoryTable::kTable)),
                    error, nullptr);
                if (!listed)
                    throw EngineError(error);
                if (sqlite3_step(listed.get()) != SQLITE_ROW)
                    throw stepError(db_.get());
                if (sqlite3_column_int64(listed.get(), 0) == 0)
                    return std::nullopt;
                continue;
            }
        }
        const int rc = sqlite3_step(highestChange_.get());
        const sqlite3_int64 highest = rc == SQLITE_ROW ? sqlite3_column_int64(highestChange_.get(), 0) : 0;
        sqlite3_reset(highestChange_.get());
        if (rc == SQLITE_ROW)
            return highest;
        // The log is gone since the statement was made: look again.
        highestChange_.reset();
    }
    throw stepError(db_.get());
}

void SqliteEngine::writeSigned(const std::function<void()>& write)
{
    // IMMEDIATE: the write lock is taken at once, so that no other copy adds
    // the log or logs a change between the look at the log and the write.
    // Inside a transaction that is open already, a savepoint.
    const bool nested = sqlite3_get_autocommit(db_.get()) == 0;
    execOwn(nested ? "SAVEPOINT kampelo_signed" : "BEGIN IMMEDIATE");
    try {
        const std::optional<sqlite3_int64> before = highestChange();
        write();
        if (before) {
            if (!sign_) {
                QString error;
                sign_ = prepareOne(QStringLiteral("UPDATE Kampelorivandra_hist SET ChangedBy = ?1 WHERE Change > ?2"),
                                   error, nullptr);
                if (!sign_)
                    throw EngineError(error);
                const QByteArray who = processUserName().toUtf8();
                if (sqlite3_bind_text(sign_.get(), 1, who.constData(), int(who.size()), SQLITE_TRANSIENT) != SQLITE_OK)
                    throw stepError(db_.get());
            }
            const int bound = sqlite3_bind_int64(sign_.get(), 2, *before);
            const int rc = bound == SQLITE_OK ? sqlite3_step(sign_.get()) : bound;
            sqlite3_reset(sign_.get());
            if (rc != SQLITE_DONE)
                throw stepError(db_.get());
        }
        execOwn(nested ? "RELEASE kampelo_signed" : "COMMIT");
    } catch (...) {
        // What failed is what the caller learns; the rollback's own result
        // adds nothing to it (a connection that cannot roll back ends the
        // transaction as it closes).
        const char* rollback = nested ? "ROLLBACK TO kampelo_signed; RELEASE kampelo_signed" : "ROLLBACK";
        if (nested || sqlite3_get_autocommit(db_.get()) == 0)
            static_cast<void>(sqlite3_exec(db_.get(), rollback, nullptr, nullptr, nullptr));
        throw;
    }
}

void SqliteEngine::interrupt() noexcept
{
    if (db_)
        sqlite3_interrupt(db_.get());
}

std::chrono::milliseconds SqliteEngine::startReadingStatement() const
{
    return startReading();
}

int SqliteEngine::onProgress(void* engine)
{
    auto* self = static_cast<SqliteEngine*>(engine);
    if (!self->stepping_)
        return 0;
    if (StatementWatch* watch = self->watch()) {
        watch->waitIfDue(); // a Stop in the wait interrupts the statement
        if (watch->stopped())
            return 1;
    }
    if (self->deadline_ && Deadline::clock::now() >= *self->deadline_) {
        self->timedOut_ = true;
        return 1; // the statement ends as interrupted
    }
    return 0;
}

SqliteEngine::Steps::Steps(SqliteEngine& engine, std::optional<Deadline> deadline)
    : engine_(engine)
{
    // A statement stepped from a wait of the one that steps now would share its
    // connection's program state.
    if (engine_.stepping_)
        engine_.refuseWhileWaiting();
    engine_.stepping_ = true;
    engine_.deadline_ = deadline;
    engine_.timedOut_ = false;
}

SqliteEngine::Steps::~Steps()
{
    engine_.stepping_ = false;
    engine_.deadline_.reset();
}

EngineError SqliteEngine::Steps::failure(const EngineError& otherwise) const
{
    if (sqlite3_errcode(engine_.db_.get()) != SQLITE_INTERRUPT)
        return otherwise;
    const QString details = messageOf(engine_.db_.get());
    if (engine_.timedOut_)
        return EngineError::timedOut(engine_.readOnlyTimeLimit(), details);
    return EngineError::stopped(details);
}

EngineError::Kind SqliteEngine::kindOf(int code, Stage stage)
{
    using Kind = EngineError::Kind;
    // The extended codes that mean something other than their primary code.
    switch (code) {
    case SQLITE_READONLY_DBMOVED:
        return Kind::Replaced;
    case SQLITE_READONLY_DIRECTORY:
        return Kind::ReadOnlyFolder;
    case SQLITE_CANTOPEN_ISDIR:
        return Kind::NotAFile;
    case SQLITE_IOERR_NOMEM:
        return Kind::OutOfMemory;
    case SQLITE_IOERR_CORRUPTFS:
        return Kind::Damaged;
    case SQLITE_CONSTRAINT_PRIMARYKEY:
        return Kind::KeyTaken;
    default:
        break;
    }
    switch (code & 0xff) {
    case SQLITE_ERROR:
        return stage == Stage::Prepare ? Kind::Rejected : Kind::BadValue;
    case SQLITE_PERM:
        return Kind::NoPermission;
    case SQLITE_ABORT:
    case SQLITE_INTERRUPT:
        return Kind::Stopped;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_PROTOCOL:
        return Kind::Locked;
    case SQLITE_NOMEM:
        return Kind::OutOfMemory;
    case SQLITE_READONLY:
        return Kind::ReadOnly;
    case SQLITE_IOERR:
    case SQLITE_NOLFS:
        return Kind::DiskFailed;
    case SQLITE_CORRUPT:
        return Kind::Damaged;
    case SQLITE_FULL:
        return Kind::DiskFull;
    case SQLITE_CANTOPEN:
        return Kind::CannotOpen;
    case SQLITE_TOOBIG:
    case SQLITE_MISMATCH:
    case SQLITE_RANGE:
        return Kind::BadValue;
    case SQLITE_CONSTRAINT:
        return Kind::Constraint;
    case SQLITE_AUTH:
        return Kind::ChangeRefused;
    case SQLITE_NOTADB:
        return Kind::NotADatabase;
    default:
        return Kind::Other;
    }
}

bool SqliteEngine::hasTable(const QString& name)
{
    const QByteArray utf8 = name.toUtf8();
    return sqlite3_table_column_metadata(db_.get(), nullptr, utf8.constData(), nullptr, nullptr, nullptr, nullptr,
                                         nullptr, nullptr)
        == SQLITE_OK;
}

bool SqliteEngine::fileMoved()
{
    int moved = 0;
    // Should the engine not tell, the caller's look at the path still does.
    return sqlite3_file_control(db_.get(), "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK && moved != 0;
}
