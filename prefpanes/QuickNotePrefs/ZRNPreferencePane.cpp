/*
 * Lets the user record one hot key and keeps it in the standard user defaults as a key code and a
 * modifier mask. The recorder reduces typing to a single chord and signals it; the pane checks
 * that chord, then either stores it and posts a notification, or shows the reason and puts the
 * stored combination back. Stored values travel the other way when the pane is selected, with the
 * recorder's m_setting flag up so that loading does not count as a user change. The view has to be
 * loaded before the labels and the recorder can be used.
 */
#include "prefpanes/QuickNotePrefs/ZRNPreferencePane.h"

#include "Classes/files/BundleExtensions.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "plugins/BundleResources.h"
#include "plugins/QuickNote/HotKeyCodes.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace {

const QString kCodeKey = QStringLiteral("TakeNote.NoteHotKeyCode");
const QString kModifiersKey = QStringLiteral("TakeNote.NoteHotKeyModifiers");
// The companion's settings are only read here, to compare a new combination with them.
const QString kSorterCodeKey = QStringLiteral("Sorter.ClipHotKeyCode");
const QString kSorterModifiersKey = QStringLiteral("Sorter.ClipHotKeyModifiers");
const QString kChangedNotification = QStringLiteral("ZRNHotKeyDefaultsChangedNotification");

QString localized(const char* text)
{
    return QCoreApplication::translate("QuickNotePrefs", text);
}

// The host handed to loadMainView is ignored, so the pane works on the standard defaults even when
// the host offers other preferences.
platform::UserDefaults& defaults()
{
    return platform::UserDefaults::standardUserDefaults();
}

// Qt numbers F1 to F35 without gaps, so a range test is enough. recorderDidChange lets these keys
// pass without a modifier.
bool isFunctionKey(int key)
{
    return key >= Qt::Key_F1 && key <= Qt::Key_F35;
}

} // namespace

// --- Recorder ------------------------------------------------------------------------------

HotKeyRecorder::HotKeyRecorder(QWidget* parent) : QKeySequenceEdit(parent)
{
    setClearButtonEnabled(true);
    connect(this, &QKeySequenceEdit::keySequenceChanged, this, &HotKeyRecorder::sequenceChanged);
}

int HotKeyRecorder::key() const
{
    const QKeySequence sequence = keySequence();
    return sequence.isEmpty() ? 0 : int(sequence[0].key());
}

Qt::KeyboardModifiers HotKeyRecorder::modifiers() const
{
    const QKeySequence sequence = keySequence();
    return sequence.isEmpty() ? Qt::NoModifier : sequence[0].keyboardModifiers();
}

// Shows a combination without reporting it. Without the flag, clear() would reach sequenceChanged
// and be announced as a user's clearing, and the pane would then overwrite the stored key with -1.
void HotKeyRecorder::setCombination(int key, Qt::KeyboardModifiers modifiers)
{
    m_setting = true;
    if (key)
        setKeySequence(QKeySequence(QKeyCombination(modifiers, Qt::Key(key))));
    else
        clear();
    m_setting = false;
}

void HotKeyRecorder::keyPressEvent(QKeyEvent* event)
{
    const QKeySequence before = keySequence();
    m_setting = true; // the base class clears the old sequence first
    QKeySequenceEdit::keyPressEvent(event);
    const QKeySequence after = keySequence();
    // Empty after the press means that no full chord has arrived yet, as when only Ctrl is down;
    // an unchanged sequence leaves nothing to store. The flag must come down on this path too, or
    // the clear button would stop working.
    if (after.isEmpty() || after == before) {
        m_setting = false;
        return;
    }
    // One chord only (Qt 6.4 has no maximum length): the one just pressed.
    const QKeyCombination chord = after[after.count() - 1];
    // Had the base class gathered Ctrl+K, Ctrl+J, only Ctrl+J would stay. The flag is still up, so
    // this replacement passes sequenceChanged in silence.
    setKeySequence(QKeySequence(chord));
    m_setting = false;
    // Emitted with the flag already down, because a refusing pane calls setCombination from within
    // this signal.
    emit combinationChanged(int(chord.key()), chord.keyboardModifiers());
}

void HotKeyRecorder::sequenceChanged(const QKeySequence& sequence)
{
    // Only the clear button (or clear()) gets here.
    if (m_setting || !sequence.isEmpty()) return;
    emit combinationChanged(0, Qt::NoModifier);
}

// --- Pane ---------------------------------------------------------------------------------

QString ZRNPreferencePane::label() const
{
    return localized("Take Note");
}

QIcon ZRNPreferencePane::icon() const
{
    const QString folder = bundleresources::bundleFolder(&staticMetaObject);
    return folder.isEmpty() ? QIcon()
                            : QIcon(QDir(folder).filePath(QStringLiteral("TakeNotePrefPane.svg")));
}

QWidget* ZRNPreferencePane::loadMainView(prefpanes::PreferencePaneHost*)
{
    // m_view is a QPointer: once the window has destroyed the widget it reads null and the
    // controls are built anew. The plain pointers to the child widgets are valid only as long as
    // that view lives.
    if (m_view) return m_view;
    auto* view = new QWidget;
    m_view = view;
    auto* layout = new QVBoxLayout(view);
    auto* row = new QGridLayout;
    m_takeNoteLabel = new QLabel(view);
    m_takeNoteLabel->setObjectName(QStringLiteral("takeNoteLabel"));
    m_recorder = new HotKeyRecorder(view);
    m_recorder->setObjectName(QStringLiteral("noteHotKeyRecorder"));
    m_recorder->setMinimumWidth(180);
    row->addWidget(m_takeNoteLabel, 0, 0, Qt::AlignRight);
    row->addWidget(m_recorder, 0, 1, Qt::AlignLeft);
    // The empty third column takes the spare width, which keeps the label and the recorder
    // together on the left.
    row->setColumnStretch(2, 1);
    layout->addLayout(row);
    m_notice = new QLabel(view);
    m_notice->setObjectName(QStringLiteral("noticeLabel"));
    m_notice->setWordWrap(true);
    m_notice->hide();
    layout->addWidget(m_notice);
    m_description = new QLabel(view);
    m_description->setObjectName(QStringLiteral("descriptionLabel"));
    m_description->setWordWrap(true);
    layout->addWidget(m_description);
    layout->addStretch(1);
    connect(
        m_recorder, &HotKeyRecorder::combinationChanged, this,
        [this](int key, Qt::KeyboardModifiers modifiers) { recorderDidChange(key, modifiers); });
    return view;
}

QString ZRNPreferencePane::destinationDescription(const QString& hostIdentifier)
{
    return hostIdentifier == kLargerEditionIdentifier
               ? localized("Notes will be saved in the group specified by the Import > "
                           "Destination preference.")
               : localized("Notes will be saved in the Inbox.");
}

// Fills in the texts, and shows a notice only when the session reports a reason. It never hides a
// notice, so recorderDidChange can call it again after emptying the label.
void ZRNPreferencePane::mainViewDidLoad()
{
    if (!m_view) return;
    m_takeNoteLabel->setText(localized("Take Note Hotkey:"));
    const varno::Bundle* main = varno::Bundle::mainBundle();
    m_description->setText(destinationDescription(main ? main->bundleIdentifier() : QString()));
    const QString unavailable = hotkeys::globalHotKeyUnavailableReason();
    if (!unavailable.isNull())
        showNotice(unavailable + QLatin1Char(' ') +
                   localized("Open the panel from the Tools menu, the toolbar or the tray menu."));
}

void ZRNPreferencePane::showNotice(const QString& text)
{
    m_notice->setText(text);
    m_notice->setVisible(!text.isEmpty());
}

void ZRNPreferencePane::showStored()
{
    const QVariant code = defaults().objectForKey(kCodeKey);
    int key = 0;
    Qt::KeyboardModifiers modifiers;
    if (code.isValid()) {
        // Codes are 16 bits wide, as recorderDidChange writes them: a stored 65535 is read as -1.
        // Without a stored code the modifiers are not looked at and the recorder is emptied.
        const qint16 stored = qint16(code.toLongLong());
        key = hotkeys::qtKeyForKeyCode(stored);
        modifiers = hotkeys::qtModifiersForMask(
            quint32(defaults().objectForKey(kModifiersKey).toULongLong()));
    }
    m_recorder->setCombination(key, modifiers);
}

void ZRNPreferencePane::willSelect()
{
    if (!m_view) return;
    showStored();
}

bool ZRNPreferencePane::isKeyCodeTaken(int keyCode, quint32 flags, QString* reason)
{
    const qint64 sorterCode = defaults().integerForKey(kSorterCodeKey, 0);
    const quint32 sorterFlags = quint32(defaults().integerForKey(kSorterModifiersKey, 0));
    // Both parts must match: the same key with another modifier mask is free.
    if (qint16(keyCode) != sorterCode || flags != sorterFlags) return false;
    if (reason)
        *reason =
            localized("this combination is used by Zaro Sorter for the `Copy Selection' hot key");
    return true;
}

// A key of 0 skips the checks and stores code -1 with mask 0. Otherwise the first failing test
// gives the reason: a key without a code, then a missing modifier, then the companion's
// combination. F5 alone passes the second test, a plain letter does not.
bool ZRNPreferencePane::recorderDidChange(int qtKey, Qt::KeyboardModifiers modifiers)
{
    qint16 code = -1;
    quint32 flags = 0;
    if (qtKey) {
        const int keyCode = hotkeys::keyCodeForQtKey(qtKey);
        flags = hotkeys::maskForQtModifiers(modifiers);
        QString reason;
        if (keyCode < 0)
            reason = localized("this key cannot be a hot key");
        else if (!flags && !isFunctionKey(qtKey))
            reason = localized("a hot key needs a modifier key");
        else
            isKeyCodeTaken(keyCode, flags, &reason);
        if (!reason.isEmpty()) {
            showNotice(localized("The combination was not taken: %1.").arg(reason));
            // The recorder already displays the refused chord, so the stored one has to be put
            // back.
            showStored();
            return false;
        }
        code = qint16(keyCode);
    }
    // Removes the refusal of an earlier attempt.
    showNotice(QString());
    mainViewDidLoad(); // the session's notice again, when it has one
    defaults().setObject(qint64(code), kCodeKey);
    defaults().setObject(qint64(flags), kModifiersKey);
    // Posted after both writes, so that an observer reading the defaults finds the new code
    // together with its own mask.
    platform::NotificationCenter::defaultCenter().postNotificationName(kChangedNotification);
    return true;
}
