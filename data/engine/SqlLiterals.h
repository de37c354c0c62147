#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

// How an engine writes a value into a statement's text. Each engine has its
// own forms: what one reads as text, another may read as something else (a
// hexadecimal literal is a BLOB in a file, a bit string on a server), so the
// statements ask the engine instead of writing one form for both.
class SqlLiterals {
public:
    virtual ~SqlLiterals() = default;

    // A text literal for text, which holds neither NUL nor a lone surrogate
    // (StorableText): it reads back as text's UTF-8, byte for byte.
    virtual QString text(QStringView text) const = 0;
    // A literal of the bytes as a BLOB.
    virtual QString blob(const QByteArray& bytes) const = 0;
    // A text literal of bytes that do not decode as text (not valid UTF-8, or
    // holding NUL), which a file may hold from another program. Raises
    // EngineError where the engine cannot hold such text; nothing runs then.
    virtual QString undecodableText(const QByteArray& bytes) const = 0;

    // value enclosed in single quotes, each single quote inside it doubled:
    // the text literal of both engines (the server's connection is set to
    // read a backslash as itself).
    static QString quoted(QStringView value);
    // bytes as hexadecimal digits, in capitals.
    static QString hexOf(const QByteArray& bytes);
};
