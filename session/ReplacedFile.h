#pragma once

#include <QString>

class Connection;

// Opens the file that took the database file's place, when another file did
// (a restore, or a copy renamed over it), so that what runs next reads and
// writes the file there now. Returns the sentence that tells the user so;
// empty when the open file is the one at the path. Raises EngineError when
// the file there now cannot be opened.
QString reopenReplacedFile(Connection& connection);
