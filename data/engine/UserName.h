#pragma once

#include <QString>

// The name of the operating-system user the process runs as; its number as
// text when the system knows no name for it. Raises nothing.
QString processUserName();
