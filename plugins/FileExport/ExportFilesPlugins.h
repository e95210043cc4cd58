#pragma once
// The bundle FileExport: four formats of the export menu (plain text, RTF,
// RTFD, Word document), each writing every selected record, with the
// records of the groups below them, into one file, and the command
// "Database Backup..." that verifies, optimises and compresses the current
// database into a Zip archive.
//
// The Word document is RTF under the ".doc" name: word processors open it,
// and no writer of the binary format exists here.

#include "Zaro/scripting/plugins/ZaroPluginInterfaces.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

class QCheckBox;
class QTextDocument;

// The options view shared by the four formats: one check box deciding
// whether each record's title is written above its text.
class FileExportAccessoryViewController : public QObject {
    Q_OBJECT
public:
    FileExportAccessoryViewController();
    ~FileExportAccessoryViewController() override;

    // Made and loaded on first use.
    static FileExportAccessoryViewController* sharedController();
    // NO when no shared controller exists yet.
    static bool shouldExportTitlesOfShared();
    // The check box's state, stored under "FileExportTitles" each time.
    bool shouldExportTitles();
    QWidget* accessoryView() const { return m_accessoryView; }
    QCheckBox* titles() const { return m_titles; }

private:
    void awakeFromNib();
    QPointer<QWidget> m_accessoryView;
    QCheckBox* m_titles = nullptr;
};

// Collects the records' plain text, depth first (the text walk).
void AddRecords2String(QString& string, const ZRRecordList& records, bool titles);
// The same with rich text.
void AddRecords2AttributedString(QTextDocument& document, const ZRRecordList& records, bool titles);

class FileFormatPlugin : public QObject, public ZaroPluginClass, public ZaroExportFilePlugin {
    Q_OBJECT
    Q_INTERFACES(ZaroPluginClass ZaroExportFilePlugin)
public:
    using QObject::QObject;
    PluginOperations answeredOperations() const override { return PluginOperation::AccessoryView; }
    bool exportRecords(const ZRRecordList& records, ZRDatabase* database, const QString& path) override;
    QWidget* accessoryView() override;

protected:
    virtual bool rich() const { return true; }
    virtual bool write(const QString& text, const QTextDocument& document, const QString& path) = 0;
};

class ExportTextPlugin : public FileFormatPlugin {
    Q_OBJECT
public:
    using FileFormatPlugin::FileFormatPlugin;
    QString pathExtension() override { return QStringLiteral("txt"); }
    QString formatDescription() override;

protected:
    bool rich() const override { return false; }
    bool write(const QString& text, const QTextDocument& document, const QString& path) override;
};

class ExportRTFPlugin : public FileFormatPlugin {
    Q_OBJECT
public:
    using FileFormatPlugin::FileFormatPlugin;
    QString pathExtension() override { return QStringLiteral("rtf"); }
    QString formatDescription() override;

protected:
    bool write(const QString& text, const QTextDocument& document, const QString& path) override;
};

class ExportRTFDPlugin : public FileFormatPlugin {
    Q_OBJECT
public:
    using FileFormatPlugin::FileFormatPlugin;
    QString pathExtension() override { return QStringLiteral("rtfd"); }
    QString formatDescription() override;

protected:
    bool write(const QString& text, const QTextDocument& document, const QString& path) override;
};

class ExportWordPlugin : public FileFormatPlugin {
    Q_OBJECT
public:
    using FileFormatPlugin::FileFormatPlugin;
    QString pathExtension() override { return QStringLiteral("doc"); }
    QString formatDescription() override;

protected:
    bool write(const QString& text, const QTextDocument& document, const QString& path) override;
};

class ExportBackupPlugin : public QObject, public ZaroPluginClass, public ZaroMenuCommandPlugin {
    Q_OBJECT
    Q_INTERFACES(ZaroPluginClass ZaroMenuCommandPlugin)
public:
    using QObject::QObject;
    bool performCommandOnRecords(const ZRRecordList& records, ZRDatabase* database) override;
    bool supportsMultipleSelection() override { return true; }
    bool requiresSelection() override { return false; }
    quint32 preferredMenu() override { return 10; }
    QString commandDescription() override;
    // ".zrBase2.zip" in place of a ".zip" (any case) of the chosen path.
    static QString archivePath(const QString& chosen);
};

class ExportFilesPlugins : public QObject, public ZaroPlugins {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID ZaroPlugins_iid)
    Q_INTERFACES(ZaroPlugins)
public:
    ExportFilesPlugins();
    QList<QObject*> zaroPlugins() override;

private:
    QList<QObject*> m_plugins;
};
