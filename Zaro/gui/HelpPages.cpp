/*
 * Turns a help anchor into a page of the compiled-in book and opens it in HelpWindow if it exists.
 */
#include "Zaro/gui/HelpPages.h"

#include "Zaro/gui/HelpWindow.h"
#include "platform/Log.h"
#include "platform/gui/Keys.h"

#include <QtCore/QFileInfo>

namespace {

QString pageOfAnchor(const QString& anchor)
{
    QString page = anchor.trimmed();
    // Slashes and a leading dot are refused, so "../x" yields no page and a name cannot lead out
    // of the help folder.
    if (page.isEmpty() || page.contains(u'/') || page.startsWith(u'.')) return {};
    // A name such as "notes.v2" already counts as having a suffix and stays unchanged.
    if (QFileInfo(page).suffix().isEmpty()) page += QStringLiteral(".html");
    return page;
}

} // namespace

QString helpPagePath(const QString& anchor)
{
    const QString page = pageOfAnchor(anchor);
    if (page.isEmpty()) return {};
    const QString path = QStringLiteral(":/help/") + page;
    return QFileInfo(path).isFile() ? path : QString();
}

bool showHelpAnchor(const QString& anchor)
{
    if (helpPagePath(anchor).isEmpty()) {
        platform::log(QStringLiteral("showHelp: Path '%1' does not exist.").arg(anchor));
        platform::beep();
        return false;
    }
    HelpWindow::shared()->showPage(pageOfAnchor(anchor));
    return true;
}

bool showHelpContents() { return showHelpAnchor(QStringLiteral("index.html")); }
