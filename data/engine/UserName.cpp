/*
 * Looks up the effective user's account name, falling back to its number.
 */
#include "data/engine/UserName.h"

#include <pwd.h>
#include <unistd.h>

QString processUserName()
{
    const passwd* user = getpwuid(geteuid());
    return user != nullptr ? QString::fromLocal8Bit(user->pw_name) : QString::number(geteuid());
}
