#pragma once
// The bundle SiteExport: selected records, with the groups below them, as a
// static web site in a chosen folder. One page per text, rich-text, sheet,
// web-archive or previewable record, other records' files copied as they
// are, groups as sub-folders, wiki links as relative links between the
// pages, one shared style sheet "website.css". The same page writer also
// serves the program as a record-to-HTML converter.

#include "Zaro/scripting/plugins/ZaroPluginInterfaces.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtWidgets/QWidget>
#include <QtCore/QSet>

class QCheckBox;
class QComboBox;
struct SiteStyles;

// The options view of the folder panel: template, encoding, entities.
class SiteExportAccessoryViewController : public QObject {
    Q_OBJECT
public:
    SiteExportAccessoryViewController();
    ~SiteExportAccessoryViewController() override;
    static std::unique_ptr<SiteExportAccessoryViewController> siteExportAccessoryViewController();

    void loadSettings();
    void saveSettings();
    QWidget* accessoryView() const { return m_accessoryView; }
    QComboBox* templatePopUp() const { return m_template; }
    QComboBox* encoding() const { return m_encoding; }
    QCheckBox* entities() const { return m_entities; }

private:
    void awakeFromNib();
    QPointer<QWidget> m_accessoryView;
    QComboBox* m_template = nullptr;
    QComboBox* m_encoding = nullptr;
    QCheckBox* m_entities = nullptr;
};

class ExportSitePlugin : public QObject,
                         public ZaroPluginClass,
                         public ZaroExportDataPlugin,
                         public ZaroConvertRecordPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID ZaroExportDataPlugin_iid)
    Q_INTERFACES(ZaroPluginClass ZaroExportDataPlugin ZaroConvertRecordPlugin)
public:
    ExportSitePlugin();
    PluginOperations answeredOperations() const override
    {
        return PluginOperation::SupportsRecord | PluginOperation::ConvertRecordToHTML;
    }
    QString dataDescription() override;
    bool exportRecords(const ZRRecordList& records, ZRDatabase* database) override;
    bool supportsRecordType(PluginRecordType type) override;
    bool supportsRecord(ZRRecord* record) override;
    QString convertRecordToHTML(ZRRecord* record) override;

    // The bundle's folder (its resources).
    static QString bundleFolder();
    // The page templates: every "*.html" at the top of the bundle, by name.
    static QStringList templateNames();
    // The output name of a record inside folder (before names are made unique).
    static QString outputPath(const QString& folder, ZRRecord* record);
    // The style sheet's text: the bundle's own rules, then the run's, as ASCII
    // (other characters as CSS escapes).
    static QByteArray styleSheet(const SiteStyles& styles);
};
