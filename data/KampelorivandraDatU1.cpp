#include "data/KampelorivandraDatU1.h"

TKampelorivandraDatF1* KampelorivandraDatF1 = nullptr;

namespace {

template <typename T>
T* named(T* object, const char* name)
{
    object->setObjectName(QString::fromLatin1(name));
    return object;
}

} // namespace

TKampelorivandraDatF1::TKampelorivandraDatF1(const QString& exePath, QObject* parent)
    : QObject(parent)
    , Con1(named(new Connection(this), "Con1"))
    , Qry1(named(new Query(*Con1, this), "Qry1"))
    , Qry2(named(new Query(*Con1, this), "Qry2"))
    , Src1(named(new DataSource(*Qry1,
                                {QStringLiteral("Id"), QStringLiteral("Steekweoorden"), QStringLiteral("Aantek"),
                                 QStringLiteral("Stamp")},
                                this),
                 "Src1"))
    , exePath_(exePath)
{
    setObjectName(QStringLiteral("KampelorivandraDatF1"));
    // The grid shows what the grid query holds; after a failure it goes on
    // showing the last records rather than none.
    Qry1->setKeepsRowsOnFailure(true);
    // The grid shows the first rows of a large table while the rest still come.
    Qry1->setLoadsInSteps(true);
}

QString TKampelorivandraDatF1::connectionStringFor(const QString& exePath)
{
    const qsizetype slash = exePath.lastIndexOf(u'/');
    const QString folder = exePath.left(slash + 1);
    // The path is used whole: a folder whose name holds a ';' is quoted.
    return QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=")
        + Connection::quotedValue(folder + QStringLiteral("Kampelorivandra.mdb"))
        + QStringLiteral(";Persist Security Info=False");
}

void TKampelorivandraDatF1::DataModuleCreate()
{
    Con1->setConnected(false);
    Con1->setKeepConnection(false);
    Con1->setConnectionString(connectionStringFor(exePath_));
    Con1->setConnected(true);
    Con1->setKeepConnection(true);
}
