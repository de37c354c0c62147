#pragma once

// libmdb's header includes <glib.h> inside extern "C", which glib's C++ parts do
// not survive; included first here, glib's guard makes that inner include empty.
#include <glib.h>

#include <mdbtools.h>
