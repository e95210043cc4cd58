#include "Zaro/app/shell/DesktopEntry.h"

#include "platform/FileSystem.h"
#include "platform/gui/Artwork.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>

namespace {

// Quoted for the Exec key: inside double quotes, backslash, quote, dollar
// and backtick are escaped, and the key's own escaping doubles backslashes.
QString quotedExec(const QString& program)
{
    QString quoted;
    for (const QChar c : program) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
            c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

bool writeFile(const QString& path, const QString& text, QString* error)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        if (error)
            *error = QStringLiteral("cannot create the folder of %1").arg(path);
        return false;
    }
    QString why;
    if (!platform::FileSystem::replaceFile(path, text.toUtf8(), &why)) {
        if (error)
            *error = QStringLiteral("cannot write %1: %2").arg(path, why);
        return false;
    }
    return true;
}

void refresh(const QString& tool, const QString& folder)
{
    const QString found = QStandardPaths::findExecutable(tool);
    if (!found.isEmpty())
        QProcess::execute(found, {folder});
}

// The icon's picture in the program's resources.
const QString kIconResource = QStringLiteral(":/artwork/zaro.svg");

} // namespace

QIcon programIcon()
{
    // The resources of the picture library are registered with it.
    platform::ensureArtwork();
    return QIcon(kIconResource);
}

QString desktopEntryText(const QString& program)
{
    // The Services entries, as the launcher's actions: the clipboard handed
    // to the running program by the client beside it.
    struct Action {
        const char* id;
        const char* name;
    };
    static constexpr Action kActions[] = {
        {"take-rich-note", "Take Rich Note"},     {"take-plain-note", "Take Plain Note"},
        {"take-web-archive", "Take Web Archive"}, {"append-rich-note", "Append Rich Note"},
        {"append-plain-note", "Append Plain Note"}, {"summarize", "Summarize"},
        {"lookup", "Lookup"},
    };
    const QString client = quotedExec(QFileInfo(program).absolutePath() + QStringLiteral("/zaro-service"));
    QString ids;
    QString sections;
    for (const Action& action : kActions) {
        ids += QLatin1String(action.id) + QLatin1Char(';');
        sections += QStringLiteral("\n[Desktop Action %1]\nName=%2\nExec=%3 %1\n")
                        .arg(QLatin1String(action.id), QLatin1String(action.name), client);
    }
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Zaro\n"
                          "Comment=Keep, search and arrange documents of every kind\n"
                          "Icon=%3\n"
                          "Exec=%1 %U\n"
                          "Terminal=false\n"
                          "Categories=Office;Database;\n"
                          "MimeType=x-scheme-handler/x-zaro;x-scheme-handler/x-zaro-item;"
                          "application/x-zaro-metadata;application/x-zaro-template;\n"
                          "Actions=%2\n")
               .arg(quotedExec(program), ids, QLatin1String(kProgramIconName)) +
           sections;
}

QString mimeTypesText()
{
    return QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
        "  <mime-type type=\"application/x-zaro-metadata\">\n"
        "    <comment>Zaro record</comment>\n"
        "    <glob pattern=\"*.zr2\"/>\n"
        "  </mime-type>\n"
        "  <mime-type type=\"application/x-zaro-template\">\n"
        "    <comment>Zaro template</comment>\n"
        "    <glob pattern=\"*.zrTemplate\"/>\n"
        "  </mime-type>\n"
        "</mime-info>\n");
}

bool installDesktopEntry(const QString& program, QString* error)
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString applications = QDir(data).absoluteFilePath(QStringLiteral("applications"));
    const QString mime = QDir(data).absoluteFilePath(QStringLiteral("mime"));
    if (!writeFile(QDir(applications).absoluteFilePath(QStringLiteral("zaro.desktop")),
                   desktopEntryText(program), error) ||
        !writeFile(QDir(mime).absoluteFilePath(QStringLiteral("packages/zaro.xml")), mimeTypesText(),
                   error))
        return false;
    // The icon the entry names, in the user's own icon theme folder.
    QFile icon(kIconResource);
    const QString iconPath = QDir(data).absoluteFilePath(
        QStringLiteral("icons/hicolor/scalable/apps/%1.svg").arg(QLatin1String(kProgramIconName)));
    QString why;
    if (!icon.open(QIODevice::ReadOnly) || !QDir().mkpath(QFileInfo(iconPath).absolutePath()) ||
        !platform::FileSystem::replaceFile(iconPath, icon.readAll(), &why)) {
        if (error)
            *error = QStringLiteral("cannot write %1: %2")
                         .arg(iconPath, why.isEmpty() ? icon.errorString() : why);
        return false;
    }
    refresh(QStringLiteral("update-mime-database"), mime);
    refresh(QStringLiteral("update-desktop-database"), applications);
    return true;
}
