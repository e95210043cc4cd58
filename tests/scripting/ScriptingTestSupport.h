#pragma once
// Databases for the scripting tests: the creation fixture of the database
// tests with helpers that make titled records, and a double of the
// program around the script surface.

#include "tests/database/CreateTestSupport.h"

#include "Zaro/scripting/proxies/ScriptingServices.h"
#include "Zaro/scripting/proxies/ZRDatabase.h"
#include "Zaro/scripting/proxies/ZRRecord.h"

namespace scripttest {

class FakeScripting : public ScriptingServices {
public:
    QList<ImportRequest> imports;
    QList<KRecord*> importAnswer;
    QStringList downloads;
    QByteArray downloadAnswer;
    QString exportedName;
    int refreshes = 0;
    ZaroProgressHandler* progress = nullptr;
    QString nameTitle;
    QString nameDescription;
    QString nameString;
    QString nameAnswer;

    QList<KRecord*> importFiles(KBase2&, const ImportRequest& request) override
    {
        imports << request;
        return importAnswer;
    }
    QByteArray downloadSynchronous(const QString& url) override
    {
        downloads << url;
        return downloadAnswer;
    }
    QString exportRecord(KBase2&, KRecord*, const QString&) override { return exportedName; }
    void refreshPropertiesPanel(KBase2&) override { ++refreshes; }
    ZaroProgressHandler* progressHandler() override { return progress; }
    QString localizedBundleName() const override { return QStringLiteral("Zaro"); }
    QString runNameEditor(const QString& description, const QString& string,
                          const QString& title) override
    {
        nameDescription = description;
        nameString = string;
        nameTitle = title;
        return nameAnswer;
    }
};

class ScriptingTest : public createtest::CreateTest {
protected:
    void SetUp() override
    {
        createtest::CreateTest::SetUp();
        ScriptingServices::setShared(&scripting);
        // Proxies find their databases in the registry only.
        KBase2::addKBase(kbase);
    }
    void TearDown() override
    {
        ScriptingServices::setShared(nullptr);
        createtest::CreateTest::TearDown();
    }

    KRecord* group(const QString& name, KRecord* parent = nullptr, KBase2* in = nullptr)
    {
        KBase2* base = in ? in : kbase;
        KBase2::CreateOptions o;
        o.type = GroupType;
        o.name = name;
        o.group = parent ? parent : base->rootGroup();
        return base->createContentOfType(o);
    }
    KRecord* note(const QString& name, KRecord* parent = nullptr, const QString& text = {},
                  KBase2* in = nullptr)
    {
        KBase2* base = in ? in : kbase;
        KBase2::CreateOptions o;
        o.type = PlainTextType;
        o.name = name;
        o.text = text.isNull() ? name + QStringLiteral(" text") : text;
        o.group = parent ? parent : base->rootGroup();
        return base->createContentOfType(o);
    }
    static QVariant proxy(KRecord* record) { return zrscript::value(ZRRecord::recordWithKRecord(record)); }

    // The reload codes the services were asked for since mark.
    std::vector<quint32> reloadCodesSince(size_t mark) const
    {
        std::vector<quint32> codes;
        for (size_t i = mark; i < create.reloads.size(); ++i)
            codes.push_back(create.reloads[i].operation);
        return codes;
    }

    FakeScripting scripting;
};

} // namespace scripttest
