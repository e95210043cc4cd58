/*
 * Answers for the program until it installs services of its own: a static fallback object passes
 * the login and name questions to the shared KBaseInteraction, reads the system clipboard and
 * hands out the shared progress panel. shared() looks at the installed pointer on each call, so
 * setShared() takes effect at once, and setting null brings the fallback back.
 */
#include "Zaro/scripting/proxies/ScriptingServices.h"

#include "Zaro/database/KBaseInteraction.h"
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

bool ScriptingServices::enterUser(QString* user, QString* password, const QString& info)
{
    // Typed into locals first, so a cancelled panel leaves the caller's strings as they were.
    QString typedUser, typedPassword;
    if (!KBaseInteraction::shared()->askForLogin(QString(), info, &typedUser, &typedPassword))
        return false;
    if (user) *user = typedUser;
    if (password) *password = typedPassword;
    return true;
}

QString ScriptingServices::runNameEditor(const QString& description, const QString& string,
                                         const QString& title)
{
    QString name;
    return KBaseInteraction::shared()->askForName(description, string, title, &name) ? name
                                                                                     : QString();
}

const QMimeData* ScriptingServices::generalPasteboard()
{
    // Without a QGuiApplication there is no clipboard to ask, so the answer is null.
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
