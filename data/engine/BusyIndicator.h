#pragma once

#include <functional>

// Tells the user that the program is waiting for the database: a statement
// may wait up to the busy timeout for another copy's lock, and a large result
// takes a while to read. The engine layer marks such stretches with a Scope;
// the toolkit puts up what the user sees (a busy cursor). Scopes nest; the
// indicator shows from the outermost one's start to its end.
class BusyIndicator {
public:
    // Called with true when the outermost scope begins and false when it ends.
    using Show = std::function<void(bool busy)>;

    // Replaces what shows the waiting (nothing by default); returns what was
    // in place.
    static Show setShow(Show show);

    class Scope {
    public:
        Scope();
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
    };
};
