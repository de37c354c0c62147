#pragma once

// The environment variables through which libpq would take connection settings
// from outside: PGHOST, PGSERVICE, PGSSLROOTCERT, PGOPTIONS and every other
// whose name starts with PG. The program and its tool decide every setting
// themselves, and libpq reads some of these even when the connection string
// gives the setting (PGSERVICE names a service file's entry whenever service
// is left out, and an empty service is looked up by name), so they are removed
// from the process's environment before anything connects.
class ServerEnvironment {
public:
    // Removes every variable whose name starts with PG from the environment.
    // Call it first in main(), before any thread starts: changing the
    // environment is not safe while another thread may read it.
    static void clear();
};
