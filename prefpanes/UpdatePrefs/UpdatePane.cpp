/*
 * Offers the interval between update checks as radio buttons and shows when the last check took
 * place. The interval is loaded when the pane is selected and written when it is left, while the
 * date is also refreshed by a notification after a check. The checking itself happens elsewhere;
 * this pane only reads and writes the settings.
 */
#include "prefpanes/UpdatePrefs/UpdatePane.h"

#include "Zaro/app/preferences/SoftwareUpdater.h"
#include "Zaro/gui/settings/ZaroPreferences.h"
#include "platform/NotificationCenter.h"

#include <QtCore/QLocale>
#include <QtWidgets/QApplication>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QStyle>

QIcon SoftwareUpdatePreferencesPref::icon() const
{
    return QApplication::style()->standardIcon(QStyle::SP_BrowserReload);
}

void SoftwareUpdatePreferencesPref::buildView(QWidget*, QVBoxLayout* layout)
{
    QVBoxLayout* box = section(layout, tr("Look for a new version"));
    interval = new prefwindow::RadioMatrix;
    interval->setObjectName(QStringLiteral("interval"));
    // The tags are the stored values themselves: choosing Weekly writes 2, and a stored 2 selects
    // Weekly again. Renumbering them would change the meaning of settings already saved.
    interval->addCell(tr("Never"), 0);
    interval->addCell(tr("Daily"), 1);
    interval->addCell(tr("Weekly"), 2);
    interval->addCell(tr("Monthly"), 3);
    box->addWidget(interval);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(tr("Last check:")));
    lastCheck = new QLabel;
    lastCheck->setObjectName(QStringLiteral("lastCheck"));
    row->addWidget(lastCheck, 1);
    box->addLayout(row);
    auto* note = new QLabel(tr("New versions are offered on their web page; nothing is "
                               "downloaded or installed by itself."));
    note->setWordWrap(true);
    box->addWidget(note);
}

void SoftwareUpdatePreferencesPref::mainViewDidLoad()
{
    // Once, however often the view is loaded; the centre forgets the pane
    // when it is destroyed.
    platform::NotificationCenter::defaultCenter().removeObserver(
        this, prefwindow::kDidCheckForNewVersionNotification);
    platform::NotificationCenter::defaultCenter().addObserver(
        this, prefwindow::kDidCheckForNewVersionNotification, nullptr,
        [this](const platform::Notification&) { didCheckForNewVersion(); });
}

void SoftwareUpdatePreferencesPref::willSelect()
{
    interval->selectCellWithTag(int(prefs().userDefaults().integerForKey(
        prefwindow::kSoftwareUpdateIntervalKey, prefwindow::kDefaultSoftwareUpdateInterval)));
    // Notifications that came while there was no view were dropped, so the date is read afresh
    // here.
    didCheckForNewVersion();
}

void SoftwareUpdatePreferencesPref::willUnselect()
{
    const int tag = interval->selectedTag();
    // A negative tag means that no button is selected; the stored interval then stays as it was.
    if (tag >= 0) prefs().userDefaults().setInteger(tag, prefwindow::kSoftwareUpdateIntervalKey);
}

void SoftwareUpdatePreferencesPref::didCheckForNewVersion()
{
    // The observer outlives the view, and lastCheck is a plain pointer that must not be touched
    // once the view is gone.
    if (!view()) return; // no window shows the pane
    const QDateTime date =
        prefs().userDefaults().objectForKey(prefwindow::kSoftwareUpdateLastCheckKey).toDateTime();
    // A missing or unreadable date turns into an invalid QDateTime and is shown as "Never".
    lastCheck->setText(date.isValid() ? QLocale().toString(date.toLocalTime(), QLocale::LongFormat)
                                      : tr("Never"));
}
