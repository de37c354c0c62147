#pragma once

#include <string>

// What a file is, judged by its first bytes whatever its name.
class FileKind {
public:
    enum class Kind { Missing, Unknown, Sqlite, Jet3, Jet4, Ace };

    // Reads the header of the file at path, without waiting. Raises nothing: a
    // file that cannot be read is Missing; one that is too short or of another
    // format, and anything that is no file (a named pipe, a device, a folder),
    // Unknown.
    static FileKind of(const std::string& path);

    // The kind found; raises nothing.
    Kind kind() const { return kind_; }

    // True for the Jet kinds (Jet 3, Jet 4, .accdb); raises nothing.
    bool isJet() const { return kind_ == Kind::Jet3 || kind_ == Kind::Jet4 || kind_ == Kind::Ace; }

    // True when a Jet file has its pages encrypted (its key in the header is set);
    // raises nothing.
    bool encrypted() const { return encrypted_; }

private:
    Kind kind_ = Kind::Missing;
    bool encrypted_ = false;
};
