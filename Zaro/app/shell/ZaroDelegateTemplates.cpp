// The delegate's templates: the menu built from the templates folder and
// the action of its items.

#include "Zaro/app/shell/ZaroDelegate.h"

#include "Classes/text/TypedDictionary.h"
#include "Zaro/database/KBase2.h"
#include "Zaro/exchange/export/KBase2Templates.h"
#include "platform/Log.h"
#include "platform/gui/ActionRouter.h"
#include "platform/gui/Keys.h"

#include <QtCore/QCollator>
#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>

using platform::ActionItem;

namespace {

// Fills the Templates menu from a folder on disk and makes records from the template a user picks.
// Each opening of the menu empties it and reads the folder again, so the items, with the path they
// carry as represented object, last only until the next opening. A picked item comes back as the
// sender of importTemplate, which takes the path from it and finds the database through the
// sender's window.
const QString kTemplatePackageExtension = QStringLiteral("zrTemplate");

bool isTemplatePackage(const QString& path)
{
    return QFileInfo(path).suffix().compare(kTemplatePackageExtension, Qt::CaseInsensitive) == 0;
}

// Below this depth folders are not opened: a loop of links ends here.
constexpr int kMaximumTemplateLevel = 8;

} // namespace

QMenu* ZaroDelegate::templatesMenu()
{
    if (!m_templatesMenu) {
        m_templatesMenu = new QMenu(QCoreApplication::translate("MainMenu", "Templates"));
        // The folder as it is when the menu opens.
        connect(m_templatesMenu, &QMenu::aboutToShow, this, &ZaroDelegate::updateTemplatesMenu);
    }
    return m_templatesMenu;
}

void ZaroDelegate::updateTemplatesMenu()
{
    // Goes through templatesMenu(), so a call before the menu was first asked for creates it.
    addTemplatesToMenu(templatesMenu());
}

void ZaroDelegate::addTemplatesToMenu(QMenu* menu)
{
    if (!menu) return;
    // The items are the menu's own; the submenus are deleted with them.
    const QList<QMenu*> submenus = menu->findChildren<QMenu*>(Qt::FindDirectChildrenOnly);
    // The submenus are collected before this call and deleted later, from the event loop, because
    // the rebuild runs while the menu is about to show. Only direct children are taken, as deeper
    // ones go with their parents.
    menu->clear();
    for (QMenu* submenu : submenus)
        submenu->deleteLater();
    addFilesAtPath(templatesPath(), menu, QStringLiteral("importTemplate:"), "Templates", 0);
}

void ZaroDelegate::addFilesAtPath(const QString& folder, QMenu* menu, const QString& selector,
                                  const char* table, int level)
{
    // The first call has level 0, so folders down to level 8 are read; one at level 9 still gets
    // its submenu, which stays empty.
    if (!menu || level > kMaximumTemplateLevel) return;
    QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::NoSort);
    QCollator collator;
    collator.setNumericMode(true);
    // Numeric mode compares digits as numbers: "Form 2" comes before "Form 10".
    std::sort(entries.begin(), entries.end(), [&](const QFileInfo& a, const QFileInfo& b) {
        return collator.compare(a.fileName(), b.fileName()) < 0;
    });
    for (const QFileInfo& entry : entries) {
        const QString name = entry.fileName();
        if (name.startsWith(QLatin1Char('.'))) continue;
        // A template package is a folder on disk but counts as one template, so it gets an item
        // and not a submenu.
        if (entry.isDir() && !isTemplatePackage(entry.filePath())) {
            QMenu* submenu = menu->addMenu(QCoreApplication::translate(table, name.toUtf8().constData()));
            addFilesAtPath(entry.filePath(), submenu, selector, table, level + 1);
            continue;
        }
        const QString base = entry.completeBaseName().isEmpty() ? name : entry.completeBaseName();
        auto* item = new ActionItem(QCoreApplication::translate(table, base.toUtf8().constData()),
                                    selector, menu);
        item->setRepresentedObject(entry.filePath());
        item->setTarget(this);
        menu->addAction(item);
    }
}

void ZaroDelegate::importTemplate(QObject* sender)
{
    // The item represents a path and not a database, so the database is that of the sender's
    // window.
    KBase2* kbase = getKBaseOfSender(sender);
    auto* item = qobject_cast<ActionItem*>(sender);
    const QString path = item ? item->representedObject().toString() : QString();
    if (!kbase || path.isEmpty()) {
        platform::beep();
        return;
    }
    // Into the current group: the front browser's, as new records go.
    KRecord* group = currentGroupForSender(sender, kbase, false);
    KBase2Templates templates(kbase);

    if (isTemplatePackage(path)) {
        const QDir package(path);
        QString localization = QStringLiteral("English");
        // The first preferred language with an .lproj folder in the package wins; English stays if
        // none has one.
        for (const QString& name : varno::preferredLocalizations()) {
            if (QFileInfo(package.filePath(name + QStringLiteral(".lproj"))).isDir()) {
                localization = name;
                break;
            }
        }
        const QDir folder(package.filePath(localization + QStringLiteral(".lproj")));
        QStringList files;
        for (const QString& name :
             folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name))
            files << folder.filePath(name);
        if (files.isEmpty()) {
            platform::log(QStringLiteral("The template %1 holds nothing for %2.").arg(path, localization));
            return;
        }
        templates.openTemplates(files, group);
        return;
    }

    // The tag counts the uses of this item: from tag 0, "Letter" gives "Letter-1", then
    // "Letter-2". It rises before the import, so a failed one uses up its number too.
    item->setTag(item->tag() + 1);
    const QString title = QStringLiteral("%1-%2").arg(item->text()).arg(item->tag());
    if (!templates.openTemplate(path, title, group))
        platform::log(QStringLiteral("No record was made from the template %1.").arg(path));
}
