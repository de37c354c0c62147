#pragma once

#include <QString>

// Whether a link file may be trusted: a link decides which server the program
// signs in to, so one that someone else could have written must not be used.
// It is trusted only when neither the file nor any folder on the way to it can
// be changed by anyone but root and the user running the program, as ssh asks
// of its keys: each belongs to root or to that user, and no group and no other
// user may write it. A folder further up that everyone may write is allowed
// when it is sticky (as /tmp): others cannot rename or remove what is not
// theirs there. Symbolic links are followed, and the folders that hold them
// are checked as well.
class LinkFilePermissions {
public:
    // Raises EngineError, naming path and the first file or folder that others
    // may change, unless the link file at path may be trusted.
    static void check(const QString& path);

    // Raises EngineError, naming certificate, unless the root certificate at
    // certificate, which the link file linkFile needs, is there and may be
    // trusted as a link file may.
    static void checkRootCertificate(const QString& certificate, const QString& linkFile);
};
