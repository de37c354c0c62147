#pragma once

#include "data/Connection.h"
#include "data/DataSource.h"
#include "data/Query.h"

#include <QObject>
#include <QString>

// The data module: the one connection to the database file, the grid query Qry1
// that the browser's grid shows through Src1, and the side query Qry2.
class TKampelorivandraDatF1 : public QObject {
    Q_OBJECT
public:
    // exePath is the program's own full path: the database file is looked for in
    // its folder, never in the current directory.
    explicit TKampelorivandraDatF1(const QString& exePath, QObject* parent = nullptr);

    // Opens Con1 on Kampelorivandra.mdb beside the executable. Raises EngineError
    // when the file is missing or cannot be opened; keep-connection then stays off.
    void DataModuleCreate();

    // The connection string for the database file beside the given executable.
    static QString connectionStringFor(const QString& exePath);

    Connection* const Con1;
    Query* const Qry1;
    Query* const Qry2;
    DataSource* const Src1;

private:
    QString exePath_;
};

extern TKampelorivandraDatF1* KampelorivandraDatF1;
