/*
 * Answers a database's questions when there is nobody to ask: each default logs the question and
 * returns at once, with the first button for a critical alert and a refusal for the rest. Refusals
 * leave the caller's output arguments untouched. Callers reach the current implementation through
 * shared(), which chooses between the installed object and the defaults at each call.
 */
#include "Zaro/database/KBaseInteraction.h"

#include "platform/Log.h"

namespace {
KBaseInteraction defaultInteraction;
KBaseInteraction* installed = nullptr;
} // namespace

KBaseInteraction::~KBaseInteraction() = default;

int KBaseInteraction::runCriticalAlert(const QString& title, const QString& message,
                                       const QStringList& buttons)
{
    platform::log(QStringLiteral("%1: %2 (answered \"%3\": nobody to ask)")
                      .arg(title, message, buttons.value(0)));
    return 0;
}

bool KBaseInteraction::runInUseAlert(const QString& title, const QString& message)
{
    platform::log(
        QStringLiteral("%1: %2 (answered \"Cancel\": nobody to ask)").arg(title, message));
    return false;
}

bool KBaseInteraction::askForLogin(const QString&, const QString& info, QString*, QString*)
{
    platform::log(QStringLiteral("A login was asked for and nobody can answer it: %1").arg(info));
    return false;
}

bool KBaseInteraction::askForName(const QString& description, const QString&, const QString&,
                                  QString*)
{
    platform::log(
        QStringLiteral("A name was asked for and nobody can answer it: %1").arg(description));
    return false;
}

KRecord* KBaseInteraction::selectDestinationGroup(QString*, QStringList*)
{
    platform::log(QStringLiteral("A destination group was asked for and nobody can choose it."));
    return nullptr;
}

KBaseInteraction* KBaseInteraction::shared()
{
    return installed ? installed : &defaultInteraction;
}

void KBaseInteraction::setShared(KBaseInteraction* interaction)
{
    // Only the pointer is kept, so the object must outlive its use; install null before destroying
    // it.
    installed = interaction;
}
