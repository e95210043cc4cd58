#pragma once
// The take-note area's helpers: the build's plug-in bundles loaded once
// through the real host, and a database to run them on.

#include "tests/scripting/ScriptingTestSupport.h"

#include "Zaro/scripting/plugins/KBase2Plugins.h"

#include <QtCore/QDir>

namespace takenotetest {

// The host over the build's bin/Plugins (and an empty user folder),
// loaded on first use.
inline KBase2Plugins& builtHost()
{
    static KBase2Plugins* host = [] {
        auto* made = new KBase2Plugins;
        const QString user = QDir::temp().filePath(QStringLiteral("takenote-user-plugins"));
        QDir().mkpath(user);
        made->setUserPluginsPath(user);
        made->setBuiltInPluginsPath(QStringLiteral(TAKENOTE_PLUGINS_DIR));
        made->loadPlugins();
        return made;
    }();
    return *host;
}

// The class of that name in one of the host's lists, or null.
inline QObject* pluginNamed(const QList<QObject*>* list, const char* className)
{
    if (!list) return nullptr;
    for (QObject* plugin : *list)
        if (qstrcmp(plugin->metaObject()->className(), className) == 0) return plugin;
    return nullptr;
}

} // namespace takenotetest
