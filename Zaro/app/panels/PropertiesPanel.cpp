/*
 * Shows and edits one database's name, comment, login and desktop-search switch, and counts its
 * contents by type. A panel is found through the window registry or created on demand; setKBase()
 * then loads it, and properties() and statistics() refresh its two halves separately. Edits go
 * straight to the database: the name when its field is finished, the comment on closing, the login
 * when it is locked again. _name and _comments hold the last loaded or stored values, so unchanged
 * text is not written back. Desktop-search work goes through the replaceable DesktopSearchFiles
 * provider, which may be null.
 */
#include "Zaro/app/panels/PropertiesPanel.h"

#include "Classes/text/Paths.h"
#include "Zaro/gui/WindowRegistry.h"
#include "Zaro/app/panels/PanelSupport.h"
#include "Zaro/database/KBase2.h"
#include "Zaro/database/KBaseServices.h"
#include "Zaro/record/KRecord.h"
#include "Zaro/windows/ZaroWindow.h"
#include "platform/Log.h"

#include <QtCore/QLocale>
#include <QtGui/QCloseEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QVBoxLayout>

namespace {
// Not owned: whoever calls setShared() keeps the object alive. Null means there is no provider,
// and users of shared() must check for that.
DesktopSearchFiles* g_files = nullptr;
// The settings key written directly when the login is locked without a new password.
const QString kUserKey = QStringLiteral("DatabaseUser");

// Statistics rows: outlet, caption, content types.
struct Row {
    // The outlet is both the label's object name and its key in m_rows. A row sums up to two
    // content types; -1 marks an unused slot.
    const char* outlet;
    const char* caption;
    int types[2];
};
// The order here is the order in the grid. The types 0 to 16 appear once each, matching
// KBaseStatistics::kTypes; a new type needs a row here and a larger kTypes, or it is missing from
// the totals.
const Row kRows[] = {
    {"unknown", "Unknown", {0, -1}},       {"groups", "Groups", {1, -1}},
    {"smartGroups", "Smart Groups", {2, -1}}, {"plainText", "Plain Text", {3, -1}},
    {"richText", "Rich Text", {4, 5}},     {"scripts", "Scripts", {6, -1}},
    {"htmlPages", "HTML Pages", {7, -1}},  {"webArchives", "Web Archives", {8, -1}},
    {"xmlFiles", "XML Files", {9, -1}},    {"plistFiles", "Property Lists", {10, -1}},
    {"images", "Images", {11, -1}},        {"pdfFiles", "PDF Documents", {12, -1}},
    {"quicktime", "Movies", {13, -1}},     {"urls", "Bookmarks", {14, -1}},
    {"feeds", "Feeds", {15, -1}},          {"table", "Sheets", {16, -1}},
};

// Called for the records of the database; context is the KBaseStatistics that ofKBase() passes
// along, so the cast must match that type.
bool countRecord(KRecord* record, void* context)
{
    static_cast<KBaseStatistics*>(context)->add(record);
    return false; // selects nothing; only the sums count
}
} // namespace

DesktopSearchFiles::~DesktopSearchFiles() = default;
DesktopSearchFiles* DesktopSearchFiles::shared() { return g_files; }
void DesktopSearchFiles::setShared(DesktopSearchFiles* files) { g_files = files; }

namespace {
// Forwards to the database itself and holds no state, so one instance can serve all databases.
class DatabaseSearchFiles : public DesktopSearchFiles {
public:
    bool spotlightEnabled(KBase2& kbase) const override { return kbase.spotlightEnabled(); }
    void setSpotlightEnabled(KBase2& kbase, bool on) override { kbase.setSpotlightEnabled(on); }
    bool writeAllMetaDataFiles(KBase2& kbase, bool all) override
    {
        return kbase.writeAllMetaDataFiles(all);
    }
};
} // namespace

DesktopSearchFiles& DesktopSearchFiles::ofDatabases()
{
    // Created on the first call and kept until the program ends, so its address can be given to
    // setShared().
    static DatabaseSearchFiles files;
    return files;
}

// Adds one record to the sums. Type 5 is folded into type 4 before counting, so counts[5] stays 0
// and the Rich Text row does not count anything twice. A type outside 0 to 16 is left out of the
// rows, yet its words and file size are still added: a record of type 20 with 300 words raises
// only words and size.
void KBaseStatistics::add(KRecord* record)
{
    if (!record || record->isObsoleteContainer()) return;
    // Held as unsigned, so a negative type would turn into a very large number and fail the range
    // check below.
    unsigned type = record->contentType();
    if (type == 5) type = 4;
    if (type < unsigned(kTypes)) {
        counts[type] += 1;
        replicants[type] += record->numberOfReplicants();
    }
    words += record->numberOfWords();
    size += record->fileSize();
}

KBaseStatistics KBaseStatistics::ofKBase(KBase2& kbase)
{
    KBaseStatistics statistics;
    // The sums are returned right after this call, so the walk has to be finished when it returns.
    kbase.numberOfKRecordsUsingHandler(&countRecord, &statistics);
    return statistics;
}

// Builds the controls and their connections but loads nothing; the panel has no database until
// setKBase() is called.
PropertiesPanel::PropertiesPanel(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("DatabaseProperties"));
    // Closing deletes the panel, so a pointer to it must not be kept past close(). Look it up
    // again with panelForKBase().
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    auto* top = new QHBoxLayout;
    m_readOnlyIcon = new QLabel(this);
    m_readOnlyIcon->setObjectName(QStringLiteral("readOnlyIcon"));
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("name"));
    top->addWidget(m_name);
    top->addWidget(m_readOnlyIcon);
    form->addRow(panels::localized(QStringLiteral("Name:")), top);
    m_path = new QLabel(this);
    m_path->setObjectName(QStringLiteral("path"));
    m_path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addRow(panels::localized(QStringLiteral("Path:")), m_path);
    m_comment = new QPlainTextEdit(this);
    m_comment->setObjectName(QStringLiteral("comment"));
    m_comment->setFixedHeight(70);
    form->addRow(panels::localized(QStringLiteral("Comment:")), m_comment);
    auto* login = new QHBoxLayout;
    m_user = new QLineEdit(this);
    m_user->setObjectName(QStringLiteral("user"));
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("passwordSecure"));
    m_password->setEchoMode(QLineEdit::Password);
    m_lockBtn = new QPushButton(this);
    m_lockBtn->setObjectName(QStringLiteral("lockBtn"));
    login->addWidget(m_user);
    login->addWidget(m_password);
    login->addWidget(m_lockBtn);
    form->addRow(panels::localized(QStringLiteral("Login:")), login);
    auto* search = new QHBoxLayout;
    m_spotlight = new QCheckBox(panels::localized(QStringLiteral("Desktop search files")), this);
    m_spotlight->setObjectName(QStringLiteral("spotlight"));
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("progress"));
    m_progress->setRange(0, 1);
    m_progress->setMaximumWidth(80);
    m_progress->setTextVisible(false);
    m_progress->hide();
    m_rebuildBtn = new QPushButton(panels::localized(QStringLiteral("Rebuild")), this);
    m_rebuildBtn->setObjectName(QStringLiteral("rebuildBtn"));
    search->addWidget(m_spotlight);
    search->addWidget(m_progress);
    search->addWidget(m_rebuildBtn);
    form->addRow(QString(), search);
    layout->addLayout(form);

    auto* box = new QGroupBox(panels::localized(QStringLiteral("Statistics")), this);
    auto* grid = new QGridLayout(box);
    int line = 0;
    for (const Row& r : kRows) {
        auto* caption = new QLabel(panels::localized(QString::fromLatin1(r.caption)), box);
        auto* count = new QLabel(QStringLiteral("-"), box);
        count->setObjectName(QString::fromLatin1(r.outlet));
        count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(caption, line / 2, (line % 2) * 2);
        grid->addWidget(count, line / 2, (line % 2) * 2 + 1);
        m_rows.insert(count->objectName(), count);
        ++line;
    }
    // The first free grid line, rounded up so that an odd number of rows does not overlap: 16 rows
    // give 8, 17 would give 9.
    const int after = (line + 1) / 2;
    m_contents = new QLabel(box);
    m_contents->setObjectName(QStringLiteral("contents"));
    m_words = new QLabel(box);
    m_words->setObjectName(QStringLiteral("words"));
    grid->addWidget(new QLabel(panels::localized(QStringLiteral("Contents:")), box), after, 0);
    grid->addWidget(m_contents, after, 1, 1, 3);
    grid->addWidget(new QLabel(panels::localized(QStringLiteral("Words:")), box), after + 1, 0);
    grid->addWidget(m_words, after + 1, 1, 1, 3);
    layout->addWidget(box);
    auto* help = new QPushButton(QStringLiteral("?"), this);
    help->setFixedWidth(28);
    layout->addWidget(help, 0, Qt::AlignLeft);

    // The comment view has no connection of this kind; its text is stored in closeEvent().
    connect(m_name, &QLineEdit::editingFinished, this, [this] { changeName(); });
    connect(m_lockBtn, &QPushButton::clicked, this, [this] { changeUserAndPassword(m_lockBtn); });
    // clicked, not toggled: updateSpotlightControls() calls setChecked(), which would emit toggled
    // and start another rebuild.
    connect(m_spotlight, &QCheckBox::clicked, this, [this] { changeSpotlight(m_spotlight); });
    connect(m_rebuildBtn, &QPushButton::clicked, this, [this] { rebuildSpotlight(m_rebuildBtn); });
    connect(help, &QPushButton::clicked, this, [this] { showHelp(); });

    // The login starts locked.
    m_user->setEnabled(false);
    m_password->setEnabled(false);
    m_password->setReadOnly(true);
    m_lockBtn->setIcon(style()->standardIcon(QStyle::SP_DialogNoButton));
    m_lockBtn->setText(panels::localized(QStringLiteral("Unlock")));
    // panelForKBase() finds panels through this registry. The destructor takes the entry out
    // again, so no dead pointer stays behind.
    WindowRegistry::shared().addWindow(this);
}

PropertiesPanel::~PropertiesPanel() { WindowRegistry::shared().removeWindow(this); }

// The static cast holds because setKBase() is the place that fills _kbase, and it takes a KBase2.
// Null once the database has been destroyed.
KBase2* PropertiesPanel::kbase() const { return static_cast<KBase2*>(_kbase.data()); }

QLabel* PropertiesPanel::row(const QString& outlet) const { return m_rows.value(outlet); }

PropertiesPanel* PropertiesPanel::panelForKBase(KBase2* kbase)
{
    if (!kbase) return nullptr;
    return qobject_cast<PropertiesPanel*>(
        WindowRegistry::shared().panelForKBase(&staticMetaObject, kbase));
}

// Reuses the database's panel when there is one, so repeated calls do not open a second window. A
// new panel has no parent and deletes itself on close.
PropertiesPanel* PropertiesPanel::orderFrontPropertiesPanelForKBase(KBase2* kbase)
{
    if (!kbase || !kbase->propertiesSupported()) return nullptr;
    PropertiesPanel* panel = panelForKBase(kbase);
    if (!panel) {
        panel = new PropertiesPanel;
        panel->setKBase(kbase);
    }
    panel->show();
    panel->raise();
    panel->activateWindow();
    return panel;
}

// This and the next two functions refresh an existing panel and never create one; without a panel
// they do nothing.
void PropertiesPanel::propertiesForKBase(KBase2* kbase)
{
    if (PropertiesPanel* panel = panelForKBase(kbase)) panel->properties();
}

void PropertiesPanel::statisticsForKBase(KBase2* kbase)
{
    if (PropertiesPanel* panel = panelForKBase(kbase)) panel->statistics();
}

void PropertiesPanel::updateForKBase(KBase2* kbase)
{
    if (PropertiesPanel* panel = panelForKBase(kbase)) panel->update();
}

// In an English locale, 1234 and 0 give "1,234", while 12 and 3 give "12 (3 replicants)".
QString PropertiesPanel::countText(quint64 count, quint64 replicants)
{
    const QLocale locale;
    if (replicants == 0) return locale.toString(count);
    return panels::localized(QStringLiteral("%1 (%2 replicants)"))
        .arg(locale.toString(count), locale.toString(replicants));
}

void PropertiesPanel::setKBase(KBase2* kbase)
{
    _kbase = kbase;
    // The class name plus the database's key gives each database its own saved frame. closeEvent()
    // saves under the same name, so it must be set before the panel can close.
    m_autosaveName = QString::fromLatin1(metaObject()->className()) + (kbase ? kbase->key() : QString());
    if (!panels::restoreFrame(this, m_autosaveName)) resize(520, 560);
    setTitleInfo();
    statistics();
    properties();
}

void PropertiesPanel::setTitleInfo()
{
    WindowRegistry::setTitle(this, panels::localized(QStringLiteral("Database Properties")), kbase());
}

// Loads the editable half from the database and overwrites what the fields show. Without a valid
// database the fields keep their last contents.
void PropertiesPanel::properties()
{
    KBase2* kbase = this->kbase();
    if (!kbase || !kbase->isValid()) return;
    const bool writable = !kbase->readOnly();
    m_path->setText(varno::stringByAbbreviatingWithTildeInPath(kbase->path()));
    m_user->setText(kbase->user());
    // The stored password is a hash: nothing of it is shown or pre-filled.
    m_password->clear();
    m_password->setPlaceholderText(kbase->password().isEmpty()
                                       ? QString()
                                       : panels::localized(QStringLiteral("(unchanged)")));
    m_name->setReadOnly(!writable);
    m_comment->setReadOnly(!writable);
    m_lockBtn->setEnabled(writable);
    // Remembered for comparison: changeName() and changeComment() write only when the field
    // differs from these.
    _name = kbase->name();
    _comments = kbase->comments();
    // setText() does not emit editingFinished, so loading the name does not trigger changeName().
    m_name->setText(_name);
    m_name->setPlaceholderText(kbase->displayName());
    // Skipped when equal, because setPlainText() resets the cursor and the undo history.
    if (m_comment->toPlainText() != _comments) m_comment->setPlainText(_comments);
    if (writable)
        m_readOnlyIcon->clear();
    else
        m_readOnlyIcon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(20, 20));
    m_readOnlyIcon->setToolTip(writable ? QString() : panels::localized(QStringLiteral("Read-only")));
    updateSpotlightControls();
}

void PropertiesPanel::updateSpotlightControls()
{
    KBase2* kbase = this->kbase();
    DesktopSearchFiles* files = DesktopSearchFiles::shared();
    const bool writable = kbase && !kbase->readOnly();
    // A read-only database shows the switch off, whatever its own setting says.
    const bool enabled = files && kbase && writable && files->spotlightEnabled(*kbase);
    // writable is false without a database, so kbase is not dereferenced when it is null.
    m_spotlight->setEnabled(files && writable && kbase->spotlightSupported());
    m_spotlight->setChecked(enabled);
    m_rebuildBtn->setEnabled(enabled);
}

void PropertiesPanel::statistics()
{
    KBase2* kbase = this->kbase();
    if (!kbase || !kbase->isValid()) return;
    // Goes through the records again on every call; no counts are cached between calls.
    const KBaseStatistics s = KBaseStatistics::ofKBase(*kbase);
    quint64 total = 0, replicants = 0;
    for (const Row& r : kRows) {
        quint64 count = 0, sum = 0;
        for (int type : r.types) {
            // Skips the unused slot, which would otherwise index the arrays at -1.
            if (type < 0) continue;
            count += s.counts[type];
            sum += s.replicants[type];
        }
        total += count;
        replicants += sum;
        m_rows.value(QString::fromLatin1(r.outlet))->setText(countText(count, sum));
    }
    const QLocale locale;
    m_contents->setText(countText(total, replicants) +
                        QStringLiteral(", %1").arg(locale.formattedDataSize(qint64(s.size))));
    // The unique count comes from the database; the total is the sum of the word counts of the
    // single records, so a word found in three records counts three times there.
    m_words->setText(panels::localized(QStringLiteral("%1 unique, %2 total"))
                         .arg(locale.toString(kbase->numberOfWords()), locale.toString(s.words)));
}

// Hides QWidget::update(): called on a PropertiesPanel this reloads the data instead of asking for
// a repaint.
void PropertiesPanel::update()
{
    properties();
    statistics();
}

void PropertiesPanel::changeName(QObject*)
{
    KBase2* kbase = this->kbase();
    // editingFinished also comes when the field merely loses focus, and closeEvent() calls this
    // once more; the comparison turns such repeats into no-ops.
    if (!kbase || kbase->readOnly() || m_name->text() == _name) return;
    kbase->setName(m_name->text());
    _name = m_name->text();
    // The windows' titles show the database's name.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* zaro = qobject_cast<ZaroWindow*>(window)) zaro->setTitleInfo();
    if (KBaseServices* services = KBaseServices::shared()) services->updateMenus();
}

void PropertiesPanel::changeComment(QObject*)
{
    KBase2* kbase = this->kbase();
    // _comments is brought up to date after storing, so a second call with the same text writes
    // nothing.
    if (!kbase || kbase->readOnly() || m_comment->toPlainText() == _comments) return;
    kbase->setComments(m_comment->toPlainText());
    _comments = m_comment->toPlainText();
}

// One button, two directions. While unlocked, a click stores the login and locks it; while locked,
// it asks the database to authenticate and then opens the fields. _passwordEnabled says which
// state holds and must change together with the fields, the icon and the button's text.
void PropertiesPanel::changeUserAndPassword(QObject*)
{
    KBase2* kbase = this->kbase();
    if (!kbase) return;
    if (_passwordEnabled) {
        const QString user = m_user->text();
        const QString typed = m_password->text();
        // Moves the focus away before the login fields are disabled below. Both texts have already
        // been read.
        m_comment->setFocus();
        if (!typed.isEmpty()) {
            // A typed password is handed over together with the user name, even when the name is
            // unchanged.
            kbase->setUser(user, typed);
        } else {
            // Untouched: the stored password stays as it is; a hash must
            // never be hashed again.
            if (user.isEmpty())
                kbase->settings().remove(kUserKey);
            else
                kbase->settings().insert(kUserKey, user);
            // This branch edits the settings map directly, without setUser(), so it has to
            // synchronise them itself.
            kbase->synchronizeSettings();
        }
        m_password->clear();
        m_user->setEnabled(false);
        m_password->setEnabled(false);
        m_password->setReadOnly(true);
        m_lockBtn->setIcon(style()->standardIcon(QStyle::SP_DialogNoButton));
        m_lockBtn->setText(panels::localized(QStringLiteral("Unlock")));
        _passwordEnabled = false;
        // Reloads the stored user name and the password placeholder, so the locked fields show
        // what the database now holds.
        properties();
        return;
    }
    // A read-only database or a failed authentication leaves everything locked as it was.
    if (kbase->readOnly() || !kbase->authenticate()) return;
    m_user->setEnabled(true);
    m_password->setEnabled(true);
    m_password->setReadOnly(false);
    m_password->clear();
    setTabOrder(m_user, m_password);
    m_user->setFocus();
    m_lockBtn->setIcon(style()->standardIcon(QStyle::SP_DialogYesButton));
    m_lockBtn->setText(panels::localized(QStringLiteral("Lock")));
    _passwordEnabled = true;
}

void PropertiesPanel::changeSpotlight(QObject*)
{
    KBase2* kbase = this->kbase();
    DesktopSearchFiles* files = DesktopSearchFiles::shared();
    if (!kbase || !files) {
        platform::log(QStringLiteral("changeSpotlight: no desktop-search files for %1")
                          .arg(kbase ? kbase->path() : QStringLiteral("(no database)")));
        // The click has already flipped the check box; this sets it back to off and disables it.
        updateSpotlightControls();
        return;
    }
    // A click changes the box before the signal arrives, so checkState() is the new state. The
    // setting must be stored before the rebuild, which writes or removes files according to it.
    files->setSpotlightEnabled(*kbase, m_spotlight->checkState() == Qt::Checked);
    rebuildSpotlight();
    updateSpotlightControls();
}

void PropertiesPanel::rebuildSpotlight(QObject*)
{
    KBase2* kbase = this->kbase();
    DesktopSearchFiles* files = DesktopSearchFiles::shared();
    if (!kbase || !files) return;
    // A range of 0 to 0 makes Qt show a busy indicator instead of a percentage, as the call
    // reports no progress. The range goes back to 0 to 1 afterwards to end that state.
    m_progress->setRange(0, 0);
    m_progress->show();
    files->writeAllMetaDataFiles(*kbase, true);
    m_progress->hide();
    m_progress->setRange(0, 1);
}

void PropertiesPanel::showHelp(QObject*) { panels::showHelpAnchor(kHelpAnchor); }

// Stores pending edits and the frame while the widgets still exist, since the panel is deleted
// after closing. A login that is still unlocked is not stored here; that happens through the lock
// button.
void PropertiesPanel::closeEvent(QCloseEvent* event)
{
    changeComment();
    changeName();
    panels::saveFrame(this, m_autosaveName);
    QWidget::closeEvent(event);
}
