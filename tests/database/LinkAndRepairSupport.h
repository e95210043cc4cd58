#pragma once
// The fixture of the wiki-link and repair tests: databases opened as the
// shell opens them, services standing in for the import of files and the log
// panel, and records made the way record creation makes them (a UUID, a title
// in the title net, a file in the files folder).

#include "OpenCloseSupport.h"

#include <QtCore/QFileInfo>
#include <QtGui/QTextDocument>

namespace dbtest {

class CreatingServices : public OpenServices {
public:
    using OpenServices::OpenServices;

    // Imports of files whose names are listed here fail.
    QStringList refusedImports;
    QStringList imported; // the paths handed to openFile
    // The log panel's lines: "<info>: <item>".
    QStringList logLines;

    KRecord* openFile(KBase2& kbase, const QString& path, KRecord* group,
                      bool canCopyFiles) override
    {
        imported << path;
        const QString name = QFileInfo(path).fileName();
        if (!canCopyFiles || refusedImports.contains(name)) return nullptr;
        const QString copy = kbase.copyFileToLibrary(path);
        if (copy.isNull()) return nullptr;
        KRecord* record = make(kbase, PlainTextType, name);
        if (!record) return nullptr;
        record->setPath(KRecord::storedFormOfPath(copy, kbase.filesPath()));
        if (group) group->addChild(record);
        return record;
    }
    void addItemToLog(const QString& item, const QString& info) override
    {
        logLines << info + QStringLiteral(": ") + item;
    }
    void addPathToLog(const QString& path, const QString& info) override
    {
        logLines << info + QStringLiteral(": ") + path;
    }

    // A record as record creation makes one: type, UUID, dates and the
    // title in the title net.
    static KRecord* make(KBase2& kbase, unsigned type, const QString& title, bool indexTitle = true)
    {
        auto* record =
            dynamic_cast<KRecord*>(kbase.databaseNet()->createRow(QList<kernel::Node*>{}));
        if (!record) return nullptr;
        record->setContentType(type);
        record->setUUID();
        if (!title.isEmpty()) {
            record->setTitle(title);
            if (indexTitle) record->setIndexedString(title, 1);
        }
        return record;
    }
};

class LinkAndRepairTest : public OpenCloseTest {
protected:
    void SetUp() override
    {
        OpenCloseTest::SetUp();
        KBaseServices::setShared(&services);
    }

    // A new database in the test's folder, opened as the shell opens it.
    KBase2* openNew(const QString& name = QStringLiteral("Work.zrBase2"))
    {
        owned.push_back(KBase2::KBase());
        KBase2* kbase = owned.back().get();
        const int result = kbase->openDatabaseAtPath(path(name), nullptr, true, false, false);
        EXPECT_EQ(result, KBase2::Opened);
        if (!kbase->isValid()) return nullptr;
        KBase2::addKBase(kbase);
        return kbase;
    }

    // A content record in group (the root when null).
    KRecord* note(KBase2& kbase, const QString& title, KRecord* group = nullptr,
                  const QString& aliases = QString(), bool indexTitle = true,
                  unsigned type = RTFType)
    {
        KRecord* record = CreatingServices::make(kbase, type, title, indexTitle);
        if (!record) return nullptr;
        if (!aliases.isNull()) record->setAliases(aliases);
        EXPECT_TRUE((group ? group : kbase.rootGroup())->addChild(record));
        return record;
    }
    KRecord* folder(KBase2& kbase, const QString& title, KRecord* parent = nullptr)
    {
        KRecord* group = makeGroup(kbase);
        group->setUUID();
        group->setTitle(title);
        group->setIndexedString(title, 1);
        EXPECT_TRUE((parent ? parent : kbase.rootGroup())->addChild(group));
        return group;
    }
    // A plain-text record whose file (with these bytes) lies in the files
    // folder.
    KRecord* fileRecord(KBase2& kbase, const QString& name, const QByteArray& bytes = "text",
                        KRecord* group = nullptr)
    {
        const QFileInfo info(name);
        const QString file = kbase.copyData(bytes, info.completeBaseName(), info.suffix());
        EXPECT_FALSE(file.isNull());
        KRecord* record = note(kbase, name, group, QString(), true, PlainTextType);
        record->setPath(KRecord::storedFormOfPath(file, kbase.filesPath()));
        return record;
    }

    CreatingServices services{clock};
};

} // namespace dbtest
