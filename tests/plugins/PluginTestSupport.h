#pragma once
// Helpers of the plug-in tests: stand-in proxies over live records, bundles
// assembled from the test modules, and a host with databases to hand it.

#include "Zaro/scripting/plugins/KBase2Plugins.h"
#include "Zaro/scripting/plugins/PluginProxies.h"
#include "tests/database/DatabaseTestSupport.h"
#include "tests/plugins/testplugins/TestPlugins.h"

#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

namespace plugintest {

inline PluginRecordType fourCC(const char (&code)[5])
{
    return PluginRecordType((quint32(quint8(code[0])) << 24) | (quint32(quint8(code[1])) << 16) |
                            (quint32(quint8(code[2])) << 8) | quint32(quint8(code[3])));
}

// The scripting layer's codes for the content types the tests use.
class FakeProxies : public PluginProxies {
public:
    ZRRecordPtr recordWithKRecord(KRecord* record) override
    {
        if (!record) return nullptr;
        KBase2* kbase = KBase2::kbaseOfNode(record);
        return std::make_shared<ZRRecord>(record->krecordID(), kbase ? kbase->kbaseID() : 0);
    }
    ZRDatabasePtr databaseWithKBase(KBase2* kbase) override
    {
        return kbase ? std::make_shared<ZRDatabase>(kbase->kbaseID()) : nullptr;
    }
    PluginRecordType scriptTypeCodeOfRecord(const KRecord* record) override
    {
        if (!record) return fourCC("****");
        switch (record->contentType()) {
        case GroupType:
            return fourCC("ZRgr");
        case PlainTextType:
            return fourCC("ctxt");
        case RTFType:
            return fourCC("rtf ");
        case HTMLType:
            return fourCC("html");
        case PDFType:
            return fourCC("pdf ");
        case PictureType:
            return fourCC("pict");
        default:
            return fourCC("****");
        }
    }
};

// A bundle folder/name holding the module (as executable, its file name
// unless given) and "Info.json"; folders made 0755 so that no umask makes
// them writable by others.
inline QString makeBundle(const QString& folder, const QString& name, const QString& identifier,
                          const QString& module, const QString& executable = QString())
{
    const QString bundle = folder + QLatin1Char('/') + name;
    QDir().mkpath(bundle);
    const auto mode = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                      QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    QFile::setPermissions(folder, mode);
    QFile::setPermissions(bundle, mode);
    const QString file = executable.isNull() ? QFileInfo(module).fileName() : executable;
    if (!module.isEmpty())
        QFile::copy(module, bundle + QLatin1Char('/') + QFileInfo(module).fileName());
    QJsonObject info;
    if (!identifier.isNull()) info.insert(QStringLiteral("identifier"), identifier);
    info.insert(QStringLiteral("executable"), file);
    zarotest::writeFile(bundle + QStringLiteral("/Info.json"), QJsonDocument(info).toJson());
    QFile::setPermissions(bundle + QStringLiteral("/Info.json"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                              QFile::ReadOther);
    return bundle;
}

inline QStringList namesOf(const QList<QObject*>* plugins)
{
    QStringList names;
    if (plugins)
        for (const QObject* plugin : *plugins)
            names << plugin->objectName();
    return names;
}

// Calls received since the last take, with the ones of one prefix only.
inline QStringList takeCalls(const QString& prefix = QString())
{
    QStringList taken;
    for (const QString& call : testplugins::calls())
        if (prefix.isEmpty() || call.startsWith(prefix)) taken << call;
    testplugins::calls().clear();
    return taken;
}

// A database test with a host of its own and the stand-in proxies.
class PluginHostTest : public dbtest::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        host.setProxies(&proxies);
        testplugins::calls().clear();
    }
    void TearDown() override
    {
        testplugins::calls().clear();
        DatabaseTest::TearDown();
    }

    KRecord* recordWithFile(KBase2& kbase, unsigned type, const QString& fileName)
    {
        KRecord* record = makeRecord(kbase, type);
        const QString file = zarotest::writeFile(path(fileName), "contents");
        record->setPath(file);
        return record;
    }

    FakeProxies proxies;
    KBase2Plugins host;
};

} // namespace plugintest
