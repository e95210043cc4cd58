#include "Zaro/scripting/proxies/ScriptingServices.h"

#include "Zaro/gui/ZaroProgressHandler.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>

namespace {
ScriptingServices* g_services = nullptr;
}

ScriptingServices::~ScriptingServices() = default;

QString ScriptingServices::localizedBundleName() const
{
    return QCoreApplication::applicationName();
}

const QMimeData* ScriptingServices::generalPasteboard()
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    return app ? QGuiApplication::clipboard()->mimeData() : nullptr;
}

ZaroProgressHandler* ScriptingServices::progressHandler()
{
    return &ZaroProgressHandler::sharedInstance();
}

ScriptingServices& ScriptingServices::shared()
{
    static ScriptingServices defaults;
    return g_services ? *g_services : defaults;
}

void ScriptingServices::setShared(ScriptingServices* services)
{
    g_services = services;
}
