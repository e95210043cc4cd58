#pragma once
// Stand-ins for what templates take from the world: a fixed moment, user,
// host and clipboard, and the import of one template file.

#include "tests/export/ExportTestSupport.h"

#include "Zaro/exchange/export/KBase2Templates.h"
#include "platform/Pasteboard.h"

#include <stdexcept>

namespace exporttest {

// A fixed moment, user, host and clipboard.
class FakeEnvironment : public TemplateEnvironment {
public:
    QDateTime moment = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9));
    QString user = QStringLiteral("a&b");
    bool throwing = false;
    platform::Pasteboard* board = platform::Pasteboard::pasteboardWithUniqueName();

    QDateTime now() const override { return moment; }
    QLocale locale() const override { return QLocale(QLocale::English, QLocale::UnitedStates); }
    QString userName() const override
    {
        if (throwing) throw std::runtime_error("no account");
        return user;
    }
    QString fullUserName() const override { return QStringLiteral("Ann Bee"); }
    QString hostName() const override { return QStringLiteral("desk"); }
    QString organization() const override { return QStringLiteral("Org & Co"); }
    QString emailAddress() const override { return QStringLiteral("ann@example.org"); }
    platform::Pasteboard* pasteboard() const override { return board; }
};

// The import of one template file, as the import does it for plain text:
// the title from the file's name and the text with placeholders replaced.
class FakeTemplateImport : public TemplateImportServices {
public:
    QStringList opened;
    std::optional<QList<KRecord*>> openTemplateFiles(KBase2& kbase, const QStringList& paths,
                                                     KRecord* group) override
    {
        QList<KRecord*> records;
        for (const QString& path : paths)
            if (KRecord* record = openTemplateFile(kbase, path, group)) records << record;
        if (records.isEmpty()) return std::nullopt;
        return records;
    }
    KRecord* openTemplateFile(KBase2& kbase, const QString& path, KRecord* group) override
    {
        opened << path;
        if (!QFileInfo(path).isFile()) return nullptr;
        KBase2Templates templates(&kbase);
        QString text = QString::fromUtf8(fileBytes(path));
        templates.replaceTemplate(&text, nullptr, false);
        KBase2::CreateOptions o;
        o.type = PlainTextType;
        o.name = templates.replaceTitle(QFileInfo(path).completeBaseName(), nullptr);
        o.text = text;
        o.group = group;
        return kbase.createContentOfType(o);
    }
};


} // namespace exporttest
