#pragma once
// ImportBookmarksPlugin: imports the bookmarks of four browsers into the
// current database. Each browser's folders become groups below the
// browser's identified group, each bookmark a bookmark record; a second
// import finds its groups by name and skips URLs already in their group,
// so it adds only what is new.

#include "Zaro/scripting/plugins/ZaroPluginInterfaces.h"
#include "plugins/BookmarkImport/BookmarkReaders.h"

#include <QtCore/QObject>

#include <functional>
#include <optional>

class ImportBookmarksPlugin : public QObject,
                              public ZaroPluginClass,
                              public ZaroImportMultipleDataPlugin,
                              public ZaroExtensionPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID ZaroImportMultipleDataPlugin_iid)
    Q_INTERFACES(ZaroPluginClass ZaroImportMultipleDataPlugin ZaroExtensionPlugin)
public:
    using Reader = std::function<std::optional<bookmarks::BookmarkNode>()>;

    QStringList dataDescriptions() override;
    ZRRecordPtr importData(qint32 index) override;

    // The given group, the browser's group, or null.
    static ZRRecordPtr importBookmarksForIdentifier(const QString& identifier,
                                                    const ZRRecordPtr& group);
    // The same for whoever holds the plug-in only as an object: the group
    // and the answer as script values (a record proxy or null).
    Q_INVOKABLE QVariant importBookmarksForIdentifierInGroup(const QString& identifier,
                                                             const QVariant& group);
    // The browsers' identifiers in index order.
    static QStringList identifiers();

    void initialize() override {}
    void reinitialize(int reason, ZRDatabase* database) override
    {
        (void)reason;
        (void)database;
    }
    void deinitialize() override {}

private:
    static void fileNode(const bookmarks::BookmarkNode& node, const ZRRecordPtr& group);
    static ZRRecordPtr subgroupNamed(const QString& name, const ZRRecordPtr& group);
};
