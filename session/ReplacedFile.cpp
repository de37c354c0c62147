/*
 * Reopens the connection on a replaced database file and returns the user's notice.
 */
#include "session/ReplacedFile.h"

#include "data/Connection.h"
#include "data/UserMessages.h"

QString reopenReplacedFile(Connection& connection)
{
    // Empty when unchanged.
    if (!connection.reopenIfReplaced())
        return {};
    return UserMessages::replaced(connection.dataSource());
}
