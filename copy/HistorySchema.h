#pragma once

// The change log of the main table (data/engine/HistoryTable.h), as each
// engine keeps it. Made in the same transaction as whatever the database gets
// besides; the first versions of the records there already are written
// before the triggers (History.h), so that nothing is logged twice.

// A file: the table and the triggers that write it, in SQL that any tool's
// SQLite runs (no function of the program's), so another tool's or a script's
// writes are logged too, with the who 'unknown'. The program signs its own
// writes in the same transaction (Engine::writeSigned()). A change takes the
// number after the highest (the rowid's own rule; no AUTOINCREMENT, which
// would cost every change a write of sqlite_sequence): a prune keeps each
// record's latest version, so the highest stays and no number is given out
// twice. The file's one writer at a time numbers changes in the order they
// commit. An update that
// changes no field is no change; one that changes the Id is the delete of the
// old Id and the insert of the new.
inline constexpr const char* kHistoryFileSchema = R"sql(
CREATE TABLE Kampelorivandra_hist (
    Change INTEGER PRIMARY KEY,
    Id INTEGER NOT NULL,
    Version INTEGER NOT NULL,
    Kind TEXT NOT NULL,
    Steekweoorden TEXT,
    Aantek TEXT,
    Stamp TEXT,
    ChangedAt TEXT NOT NULL,
    ChangedBy TEXT NOT NULL DEFAULT 'unknown',
    UNIQUE (Id, Version));
)sql";

inline constexpr const char* kHistoryFileTriggers = R"sql(
CREATE TRIGGER Kampelorivandra_hist_inserted AFTER INSERT ON Kampelorivandra_tab1 BEGIN
    INSERT INTO Kampelorivandra_hist (Id, Version, Kind, Steekweoorden, Aantek, Stamp, ChangedAt)
    SELECT NEW.Id, COALESCE(max(Version), 0) + 1,
           CASE WHEN (SELECT Kind FROM Kampelorivandra_hist WHERE Id = NEW.Id ORDER BY Version DESC LIMIT 1)
                     = 'deleted' THEN 'restored' ELSE 'inserted' END,
           NEW.Steekweoorden, NEW.Aantek, NEW.Stamp, strftime('%Y-%m-%d %H:%M:%f', 'now')
    FROM Kampelorivandra_hist WHERE Id = NEW.Id;
END;
CREATE TRIGGER Kampelorivandra_hist_changed AFTER UPDATE ON Kampelorivandra_tab1
WHEN OLD.Id IS NEW.Id AND (OLD.Steekweoorden IS NOT NEW.Steekweoorden OR OLD.Aantek IS NOT NEW.Aantek
                           OR OLD.Stamp IS NOT NEW.Stamp) BEGIN
    INSERT INTO Kampelorivandra_hist (Id, Version, Kind, Steekweoorden, Aantek, Stamp, ChangedAt)
    SELECT NEW.Id, COALESCE(max(Version), 0) + 1, 'changed', NEW.Steekweoorden, NEW.Aantek, NEW.Stamp,
           strftime('%Y-%m-%d %H:%M:%f', 'now')
    FROM Kampelorivandra_hist WHERE Id = NEW.Id;
END;
CREATE TRIGGER Kampelorivandra_hist_renumbered AFTER UPDATE OF Id ON Kampelorivandra_tab1
WHEN OLD.Id IS NOT NEW.Id BEGIN
    INSERT INTO Kampelorivandra_hist (Id, Version, Kind, Steekweoorden, Aantek, Stamp, ChangedAt)
    SELECT OLD.Id, COALESCE(max(Version), 0) + 1, 'deleted', OLD.Steekweoorden, OLD.Aantek, OLD.Stamp,
           strftime('%Y-%m-%d %H:%M:%f', 'now')
    FROM Kampelorivandra_hist WHERE Id = OLD.Id;
    INSERT INTO Kampelorivandra_hist (Id, Version, Kind, Steekweoorden, Aantek, Stamp, ChangedAt)
    SELECT NEW.Id, COALESCE(max(Version), 0) + 1,
           CASE WHEN (SELECT Kind FROM Kampelorivandra_hist WHERE Id = NEW.Id ORDER BY Version DESC LIMIT 1)
                     = 'deleted' THEN 'restored' ELSE 'inserted' END,
           NEW.Steekweoorden, NEW.Aantek, NEW.Stamp, strftime('%Y-%m-%d %H:%M:%f', 'now')
    FROM Kampelorivandra_hist WHERE Id = NEW.Id;
END;
CREATE TRIGGER Kampelorivandra_hist_deleted AFTER DELETE ON Kampelorivandra_tab1 BEGIN
    INSERT INTO Kampelorivandra_hist (Id, Version, Kind, Steekweoorden, Aantek, Stamp, ChangedAt)
    SELECT OLD.Id, COALESCE(max(Version), 0) + 1, 'deleted', OLD.Steekweoorden, OLD.Aantek, OLD.Stamp,
           strftime('%Y-%m-%d %H:%M:%f', 'now')
    FROM Kampelorivandra_hist WHERE Id = OLD.Id;
END;
)sql";

// The first version of every record without one, of the kind ?1 by ?2, in Id
// order.
inline constexpr const char* kHistoryFileFirstVersions = R"sql(
INSERT INTO Kampelorivandra_hist (Id, Version, Kind, Steekweoorden, Aantek, Stamp, ChangedAt, ChangedBy)
SELECT t.Id, 1, ?1, t.Steekweoorden, t.Aantek, t.Stamp, strftime('%Y-%m-%d %H:%M:%f', 'now'), ?2
FROM Kampelorivandra_tab1 AS t
WHERE NOT EXISTS (SELECT 1 FROM Kampelorivandra_hist AS h WHERE h.Id = t.Id)
ORDER BY t.Id
)sql";

// A server: the table in public beside the main table, and in the schema
// kampelo what keeps it. Every function runs as its owner, the owner of the
// tables (SECURITY DEFINER, with a search path that only the server's own
// schemas are on), so the users' roles need no right on the log beyond
// reading it, and who is the role that signed in (session_user), which no
// client can claim to be another. The users' roles cannot drop or disable the
// triggers: only the tables' owner may.
//
// Change numbers are given out at commit, in the order the transactions
// commit: each change is logged with a provisional negative number (a
// transaction sees no negative number but its own: every committed row has
// its number; each session counts down in a range of its own, from its
// process id times 2^40, so no two transactions at work take the same), and
// the first one (the range's first number) queues, once per transaction, a
// deferred trigger that takes the row lock on the counter
// kampelo.hist_counter, which it holds until the commit, and numbers the
// transaction's rows from it in the order they were logged. No sequence is
// used: the session's lastval() stays the main table's new Id. A
// reader that has seen change N thus never later meets a change of a lower
// number: the transaction that holds the lock next numbers after N, and
// N's was visible before the lock came free.
//
// TRUNCATE fires no row triggers: a statement trigger logs every record as
// deleted first.
inline constexpr const char* kHistoryServerSchema = R"sql(
CREATE TABLE public.Kampelorivandra_hist (
    Change bigint PRIMARY KEY,
    Id bigint NOT NULL,
    Version bigint NOT NULL,
    Kind text NOT NULL,
    Steekweoorden text,
    Aantek text,
    Stamp text,
    ChangedAt text NOT NULL,
    ChangedBy text NOT NULL,
    UNIQUE (Id, Version));
CREATE TABLE kampelo.hist_counter (n bigint NOT NULL);
INSERT INTO kampelo.hist_counter VALUES (0);
)sql";

inline constexpr const char* kHistoryServerTriggers = R"sql(
CREATE FUNCTION kampelo.hist_log() RETURNS trigger
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    low bigint;
BEGIN
    SELECT min(change) INTO low FROM public.kampelorivandra_hist WHERE change < 0;
    IF low IS NULL THEN
        low := -(pg_backend_pid()::bigint * 1099511627776);
    END IF;
    IF TG_OP = 'DELETE' OR (TG_OP = 'UPDATE' AND OLD.id IS DISTINCT FROM NEW.id) THEN
        low := low - 1;
        INSERT INTO public.kampelorivandra_hist
            (change, id, version, kind, steekweoorden, aantek, stamp, changedat, changedby)
        SELECT low, OLD.id, COALESCE(max(h.version), 0) + 1, 'deleted', OLD.steekweoorden, OLD.aantek, OLD.stamp,
               to_char(clock_timestamp() AT TIME ZONE 'UTC', 'YYYY-MM-DD HH24:MI:SS.MS'), session_user
        FROM public.kampelorivandra_hist AS h WHERE h.id = OLD.id;
    END IF;
    IF TG_OP <> 'DELETE' THEN
        low := low - 1;
        INSERT INTO public.kampelorivandra_hist
            (change, id, version, kind, steekweoorden, aantek, stamp, changedat, changedby)
        SELECT low, NEW.id, COALESCE(max(h.version), 0) + 1,
               CASE WHEN TG_OP = 'UPDATE' AND OLD.id = NEW.id THEN 'changed'
                    WHEN (SELECT l.kind FROM public.kampelorivandra_hist AS l WHERE l.id = NEW.id
                          ORDER BY l.version DESC LIMIT 1) = 'deleted' THEN 'restored'
                    ELSE 'inserted' END,
               NEW.steekweoorden, NEW.aantek, NEW.stamp,
               to_char(clock_timestamp() AT TIME ZONE 'UTC', 'YYYY-MM-DD HH24:MI:SS.MS'), session_user
        FROM public.kampelorivandra_hist AS h WHERE h.id = NEW.id;
    END IF;
    RETURN NULL;
END
$$;

CREATE FUNCTION kampelo.hist_truncate() RETURNS trigger
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    low bigint;
BEGIN
    SELECT min(change) INTO low FROM public.kampelorivandra_hist WHERE change < 0;
    IF low IS NULL THEN
        low := -(pg_backend_pid()::bigint * 1099511627776);
    END IF;
    INSERT INTO public.kampelorivandra_hist
        (change, id, version, kind, steekweoorden, aantek, stamp, changedat, changedby)
    SELECT low - row_number() OVER (ORDER BY r.id), r.id,
           COALESCE((SELECT max(h.version) FROM public.kampelorivandra_hist AS h WHERE h.id = r.id), 0) + 1,
           'deleted', r.steekweoorden, r.aantek, r.stamp,
           to_char(clock_timestamp() AT TIME ZONE 'UTC', 'YYYY-MM-DD HH24:MI:SS.MS'), session_user
    FROM public.kampelorivandra_tab1 AS r;
    RETURN NULL;
END
$$;

CREATE FUNCTION kampelo.hist_number() RETURNS trigger
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
    WITH pending AS (
        SELECT change AS provisional, row_number() OVER (ORDER BY change DESC) AS position
        FROM public.kampelorivandra_hist WHERE change < 0),
    counted AS (
        UPDATE kampelo.hist_counter SET n = n + (SELECT count(*) FROM pending)
        RETURNING n - (SELECT count(*) FROM pending) AS base)
    UPDATE public.kampelorivandra_hist AS h SET change = counted.base + pending.position
    FROM pending, counted
    WHERE h.change = pending.provisional;
    RETURN NULL;
END
$$;

REVOKE ALL ON FUNCTION kampelo.hist_log(), kampelo.hist_truncate(), kampelo.hist_number() FROM PUBLIC;

CREATE TRIGGER kampelorivandra_hist_logged AFTER INSERT OR DELETE ON public.kampelorivandra_tab1
    FOR EACH ROW EXECUTE FUNCTION kampelo.hist_log();
CREATE TRIGGER kampelorivandra_hist_changed AFTER UPDATE ON public.kampelorivandra_tab1
    FOR EACH ROW WHEN (OLD.* IS DISTINCT FROM NEW.*) EXECUTE FUNCTION kampelo.hist_log();
CREATE TRIGGER kampelorivandra_hist_truncated BEFORE TRUNCATE ON public.kampelorivandra_tab1
    FOR EACH STATEMENT EXECUTE FUNCTION kampelo.hist_truncate();
CREATE CONSTRAINT TRIGGER kampelorivandra_hist_numbered AFTER INSERT ON public.kampelorivandra_hist
    DEFERRABLE INITIALLY DEFERRED FOR EACH ROW
    WHEN (NEW.change = -(pg_backend_pid()::bigint * 1099511627776) - 1)
    EXECUTE FUNCTION kampelo.hist_number();
)sql";

// The first version of every record without one, of the kind $1 by the role
// signed in, numbered after the highest change in Id order; then the counter
// set to the highest change.
inline constexpr const char* kHistoryServerFirstVersions = R"sql(
INSERT INTO public.kampelorivandra_hist
    (change, id, version, kind, steekweoorden, aantek, stamp, changedat, changedby)
SELECT (SELECT COALESCE(max(change), 0) FROM public.kampelorivandra_hist) + row_number() OVER (ORDER BY t.id),
       t.id, 1, $1, t.steekweoorden, t.aantek, t.stamp,
       to_char(clock_timestamp() AT TIME ZONE 'UTC', 'YYYY-MM-DD HH24:MI:SS.MS'), session_user
FROM public.kampelorivandra_tab1 AS t
WHERE NOT EXISTS (SELECT 1 FROM public.kampelorivandra_hist AS h WHERE h.id = t.id)
)sql";

inline constexpr const char* kHistoryServerCounter
    = "UPDATE kampelo.hist_counter SET n = (SELECT COALESCE(max(change), 0) FROM public.kampelorivandra_hist)";
