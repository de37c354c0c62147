#pragma once

#include <QString>

#include <memory>
#include <optional>

class PreparedStatement;

// An open database behind the engine layer. Every statement the program runs
// goes through prepare(); the rest of the program never sees which engine it is.
class Engine {
public:
    // Whether a statement may change the database.
    enum class Access {
        ReadWrite,
        ReadOnly, // refuse, before anything runs, what could change the database or a file
    };

    virtual ~Engine() = default;

    // Prepares command, which must be exactly one statement: blanks, line
    // breaks, comments and semicolons may stand around it, anything else is
    // refused. With Access::ReadOnly a statement that could change the database
    // or a file is refused, or is made unable to change anything when it runs.
    // Raises EngineError with the engine's message when the command is refused.
    virtual std::unique_ptr<PreparedStatement> prepare(const QString& command, Access access) = 0;

    // Whether command is a statement that could change the database, a file or
    // the connection (anything but a statement that reads and shows rows).
    // False when it does not prepare at all: its error comes when it runs.
    // When the engine can name what in it would act, refused receives that in
    // the engine's words ("PRAGMA locking_mode"); else it is left empty. Runs
    // nothing, and nothing in command acts while it is judged.
    virtual bool couldChange(const QString& command, QString& refused) = 0;

    // The Id that the last INSERT on this connection gave its new record (the
    // table's own numbering); nullopt when that is not known, for instance
    // because the connection was opened anew since. Never raises.
    virtual std::optional<qint64> lastInsertId() = 0;

    // The message with which a statement that could change the database is
    // refused where only reading is allowed.
    static QString readOnlyRefusal()
    {
        return QStringLiteral("Only statements that read can run here. This statement could change the database "
                              "or its files, so nothing was run.");
    }
    // The same, naming what the engine refused (its own words, as details);
    // without details for an empty refused.
    static QString readOnlyRefusal(const QString& refused)
    {
        if (refused.isEmpty())
            return readOnlyRefusal();
        return readOnlyRefusal() + QStringLiteral("\n\nDetails: the engine refused %1.").arg(refused);
    }
};
