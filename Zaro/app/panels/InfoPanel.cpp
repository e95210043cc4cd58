/*
 * Shows the properties of the main window's selection in one shared tool window and writes edits
 * back to the database. setInfo gathers the selection, works out its database, fills the controls
 * and remembers both the record IDs and the texts shown. The edit actions compare a control with
 * its remembered text, look the records up again by ID and call the database. A null remembered
 * text means there is nothing to write, so updateInfo must run getInfo for pending edits before
 * setInfo replaces them. Showing or hiding a section resizes the window with its top edge kept in
 * place, and closing writes pending edits before the frame is saved.
 */
#include "Zaro/app/panels/InfoPanel.h"

#include "Classes/images/ImageRepresentations.h"
#include "Classes/images/ImageThumbnails.h"
#include "Zaro/gui/KBaseWindow.h"
#include "Zaro/gui/WindowRegistry.h"
#include "Zaro/app/panels/PanelSupport.h"
#include "Zaro/gui/settings/ZaroPreferences.h"
#include "Zaro/app/shell/ZaroDelegate.h"
#include "Zaro/browser/DragAndDropServices.h"
#include "Zaro/database/KBase2.h"
#include "Zaro/record/KRecord.h"
#include "Zaro/searchui/MetaDataView.h"
#include "Zaro/searchui/TaggingField.h"
#include "Zaro/windows/ZaroTab.h"
#include "Zaro/windows/ZaroWindow.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
#include "platform/gui/Keys.h"

#include <QtCore/QMimeData>
#include <QtCore/QUrl>
#include <QtGui/QCloseEvent>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QDropEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QImageReader>
#include <QtGui/QScreen>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidgetAction>

#include <algorithm>

namespace {
// The panel that orderFrontInfoPanel reuses. QPointer becomes null by itself if the panel is
// destroyed.
QPointer<InfoPanel> g_shared;
// Optional sources for setInfo. When empty, the window comes from the registry and the selection
// from the application delegate or the window itself.
std::function<QWidget*()> g_mainWindow;
std::function<QList<KRecord*>(QWidget*)> g_selection;

QString dash() { return QStringLiteral("-"); }

// Prefers a bitmap the image already holds, in the order of its representations. Otherwise the
// image is rendered at its own size and the bitmap taken from that. The result is a null QImage
// when there is no image or neither way yields a bitmap, so callers must allow for that.
QImage imageOf(const varno::ImagePtr& image)
{
    if (!image) return {};
    for (const varno::ImageRepPtr& rep : image->representations())
        if (auto* bitmap = dynamic_cast<varno::BitmapImageRep*>(rep.get())) return bitmap->image();
    if (varno::ImagePtr bitmap = varno::bitmapImageWithSize(*image, image->size(), false))
        for (const varno::ImageRepPtr& rep : bitmap->representations())
            if (auto* b = dynamic_cast<varno::BitmapImageRep*>(rep.get())) return b->image();
    return {};
}

// A heading inside a menu. The text is escaped because the label reads it as rich text: a "<" in a
// title would otherwise start a tag. The action is disabled so it cannot be chosen, and it belongs
// to the menu, so QMenu::clear deletes it with the other items.
QAction* titledSeparator(QMenu* menu, const QString& title)
{
    auto* label = new QLabel(QStringLiteral("<b>%1</b>").arg(title.toHtmlEscaped()), menu);
    label->setContentsMargins(8, 4, 8, 2);
    auto* action = new QWidgetAction(menu);
    action->setDefaultWidget(label);
    action->setEnabled(false);
    menu->addAction(action);
    return action;
}
} // namespace

// ------------------------------------------------------------------- parts

MixedCheckBox::MixedCheckBox(const QString& text, QWidget* parent) : QCheckBox(text, parent)
{
    // Needed so that setInfo can show a partly checked box when the selected records differ.
    setTristate(true);
}

// Replaces the three-step cycle Qt uses for tristate boxes. A click on a mixed or unchecked box
// checks it and a click on a checked one unchecks it, so a user can leave the mixed state but not
// enter it.
void MixedCheckBox::nextCheckState()
{
    setCheckState(checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

InfoIconView::InfoIconView(QWidget* parent) : QLabel(parent)
{
    setObjectName(QStringLiteral("infoIcon"));
    // The 8 extra pixels leave a margin of 4 on each side of a centred icon of full size.
    setFixedSize(InfoPanel::kIconSize + 8, InfoPanel::kIconSize + 8);
    setAlignment(Qt::AlignCenter);
    setAcceptDrops(true);
}

void InfoIconView::setEditable(bool editable) { m_editable = editable; }

// Image data carried directly in the drop wins. After that the URLs are tried in order and the
// first local file that decodes is used; remote URLs are skipped, so nothing is fetched. Returns a
// null image when nothing fits.
QImage InfoIconView::imageOfMimeData(const QMimeData* data)
{
    if (!data) return {};
    if (data->hasImage()) {
        const QImage image = qvariant_cast<QImage>(data->imageData());
        if (!image.isNull()) return image;
    }
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile()) continue;
        QImageReader reader(url.toLocalFile());
        const QImage image = reader.read();
        if (!image.isNull()) return image;
    }
    return {};
}

void InfoIconView::dragEnterEvent(QDragEnterEvent* event)
{
    // Only the kind of data is checked while dragging. Whether a file really holds an image is
    // found out in dropEvent, which can still refuse it.
    if (m_editable && (event->mimeData()->hasImage() || event->mimeData()->hasUrls()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void InfoIconView::dropEvent(QDropEvent* event)
{
    // A view that is not editable yields a null image here and so refuses the drop in the same way
    // as unreadable data.
    const QImage image = m_editable ? imageOfMimeData(event->mimeData()) : QImage();
    if (image.isNull()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // Only the displayed copy is scaled down. The signal passes on the image at its original size,
    // which iconDidChange stores as the thumbnail.
    setPixmap(QPixmap::fromImage(image.scaled(InfoPanel::kIconSize, InfoPanel::kIconSize,
                                              Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    emit imageDropped(image);
}

// ------------------------------------------------------------------ the panel

InfoPanel::InfoPanel(QWidget* parent) : QWidget(parent, Qt::Tool)
{
    setObjectName(QStringLiteral("InfoPanel"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(panels::localized(QStringLiteral("Info")));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(6);

    auto* head = new QHBoxLayout;
    m_icon = new InfoIconView(this);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("infoTitle"));
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    m_title->setWordWrap(true);
    head->addWidget(m_icon);
    head->addWidget(m_title, 1);
    layout->addLayout(head);
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("infoName"));
    layout->addWidget(m_name);

    m_basic = new QToolButton(this);
    m_basic->setObjectName(QStringLiteral("infoBasic"));
    m_basic->setCheckable(true);
    m_basic->setChecked(true);
    m_basic->setArrowType(Qt::DownArrow);
    m_basic->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_basic->setText(panels::localized(QStringLiteral("Basic Information")));
    m_basic->setAutoRaise(true);
    layout->addWidget(m_basic);
    m_basicView = new QWidget(this);
    m_basicView->setObjectName(QStringLiteral("infoBasicView"));
    m_basicView->setFixedHeight(kBasicInfoHeight);
    auto* basic = new QFormLayout(m_basicView);
    basic->setContentsMargins(0, 0, 0, 0);
    basic->setVerticalSpacing(2);
    // Makes a value label that starts as a dash. Its text can be selected with the mouse, so users
    // can copy it.
    auto label = [this](const char* name) {
        auto* l = new QLabel(dash(), m_basicView);
        l->setObjectName(QString::fromLatin1(name));
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        return l;
    };
    m_kind = label("infoKind");
    m_sizeTitle = new QLabel(panels::localized(QStringLiteral("Size:")), m_basicView);
    m_sizeTitle->setObjectName(QStringLiteral("infoFileSizeTitle"));
    m_size = label("infoFileSize");
    m_added = label("infoAdded");
    m_created = label("infoCreated");
    m_modified = label("infoModified");
    m_location = label("infoLocation");
    m_location->setWordWrap(false);
    basic->addRow(panels::localized(QStringLiteral("Kind:")), m_kind);
    basic->addRow(m_sizeTitle, m_size);
    basic->addRow(panels::localized(QStringLiteral("Added:")), m_added);
    basic->addRow(panels::localized(QStringLiteral("Created:")), m_created);
    basic->addRow(panels::localized(QStringLiteral("Modified:")), m_modified);
    basic->addRow(panels::localized(QStringLiteral("Location:")), m_location);
    layout->addWidget(m_basicView);

    m_bottomView = new QWidget(this);
    m_bottomView->setObjectName(QStringLiteral("infoBottomView"));
    auto* form = new QGridLayout(m_bottomView);
    form->setContentsMargins(0, 0, 0, 0);
    int row = 0;
    // Captures row by reference and puts the title in column 0 of the current row. It must
    // therefore be called before the row++ in the last addWidget call of that row, or the title
    // would land one row too low.
    auto caption = [&](const QString& text) {
        form->addWidget(new QLabel(panels::localized(text), m_bottomView), row, 0,
                        Qt::AlignRight | Qt::AlignVCenter);
    };
    m_url = new QLineEdit(m_bottomView);
    m_url->setObjectName(QStringLiteral("infoURL"));
    m_go = new QPushButton(panels::localized(QStringLiteral("Go")), m_bottomView);
    m_go->setObjectName(QStringLiteral("infoGo"));
    caption(QStringLiteral("URL:"));
    form->addWidget(m_url, row, 1);
    form->addWidget(m_go, row++, 2);
    m_path = new QLineEdit(m_bottomView);
    m_path->setObjectName(QStringLiteral("infoPath"));
    m_path->setReadOnly(true);
    m_launch = new QPushButton(panels::localized(QStringLiteral("Open")), m_bottomView);
    m_launch->setObjectName(QStringLiteral("infoLaunchPath"));
    caption(QStringLiteral("Path:"));
    form->addWidget(m_path, row, 1);
    form->addWidget(m_launch, row++, 2);
    m_aliases = new QLineEdit(m_bottomView);
    m_aliases->setObjectName(QStringLiteral("infoAliases"));
    caption(QStringLiteral("Aliases:"));
    form->addWidget(m_aliases, row++, 1, 1, 2);
    m_label = new QComboBox(m_bottomView);
    m_label->setObjectName(QStringLiteral("infoLabel"));
    caption(QStringLiteral("Label:"));
    form->addWidget(m_label, row++, 1, 1, 2);
    m_tags = new TaggingField(m_bottomView);
    m_tags->setObjectName(QStringLiteral("infoTags"));
    caption(QStringLiteral("Tags:"));
    form->addWidget(m_tags, row++, 1, 1, 2);
    m_instances = new QToolButton(m_bottomView);
    m_instances->setObjectName(QStringLiteral("infoInstances"));
    m_instances->setPopupMode(QToolButton::InstantPopup);
    m_instancesMenu = new QMenu(m_instances);
    m_instances->setMenu(m_instancesMenu);
    caption(QStringLiteral("Instances:"));
    form->addWidget(m_instances, row++, 1, 1, 2, Qt::AlignLeft);
    m_comments = new QPlainTextEdit(m_bottomView);
    m_comments->setObjectName(QStringLiteral("infoComments"));
    m_comments->setFixedHeight(60);
    m_comments->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_comments->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    caption(QStringLiteral("Comments:"));
    form->addWidget(m_comments, row++, 1, 1, 2);
    m_locked = new MixedCheckBox(panels::localized(QStringLiteral("Locked")), m_bottomView);
    m_locked->setObjectName(QStringLiteral("infoLocked"));
    m_classify = new MixedCheckBox(panels::localized(QStringLiteral("Exclude from classification")),
                                   m_bottomView);
    m_classify->setObjectName(QStringLiteral("infoClassify"));
    m_seeAlso = new MixedCheckBox(panels::localized(QStringLiteral("Exclude from see also")),
                                  m_bottomView);
    m_seeAlso->setObjectName(QStringLiteral("infoSeeAlso"));
    m_search = new MixedCheckBox(panels::localized(QStringLiteral("Exclude from search")),
                                 m_bottomView);
    m_search->setObjectName(QStringLiteral("infoSearch"));
    m_tagging = new MixedCheckBox(panels::localized(QStringLiteral("Exclude from tagging")),
                                  m_bottomView);
    m_tagging->setObjectName(QStringLiteral("infoTagging"));
    // Two columns of check boxes keep the panel short.
    auto* flags = new QGridLayout;
    flags->setContentsMargins(0, 0, 0, 0);
    int flag = 0;
    for (MixedCheckBox* box : {m_locked, m_tagging, m_classify, m_seeAlso, m_search}) {
        // Fills the grid from left to right: boxes 0 and 1 share row 0, 2 and 3 share row 1, and
        // box 4 stands alone in row 2. This order affects the layout only; setInfo pairs boxes
        // with flags in an order of its own.
        flags->addWidget(box, flag / 2, flag % 2);
        ++flag;
    }
    form->addLayout(flags, row++, 0, 1, 3);
    auto* more = new QPushButton(panels::localized(QStringLiteral("Metadata")), m_bottomView);
    more->setObjectName(QStringLiteral("infoAdditional"));
    more->setCheckable(true);
    auto* help = new QPushButton(QStringLiteral("?"), m_bottomView);
    help->setFixedWidth(28);
    form->addWidget(help, row, 0, Qt::AlignLeft);
    form->addWidget(more, row++, 1, 1, 2, Qt::AlignLeft);
    layout->addWidget(m_bottomView);
    layout->addStretch();

    // awakeFromNib: everything starts disabled and not editable.
    m_comments->setReadOnly(true);
    m_icon->setEditable(false);
    m_tags->setEnabled(false);
    // Item 0 is "None" and item 1 the separator, so labels 1 to 7 take the indexes 2 to 8.
    // labelItemIndex relies on this layout. The label number is also stored as item data, which is
    // what the activated handler reads.
    m_label->addItem(panels::localized(QStringLiteral("None")), 0);
    m_label->insertSeparator(1);
    ZaroPreferences& preferences = ZaroPreferences::standardPreferences();
    for (int l = 1; l <= 7; ++l) {
        QPixmap swatch(12, 12);
        swatch.fill(preferences.labelColor(l));
        m_label->addItem(QIcon(swatch), preferences.labelDescription(l), l);
    }
    m_label->setCurrentIndex(0);
    m_label->setEnabled(false);
    setControlsOfOne(false);
    for (MixedCheckBox* box : {m_locked, m_classify, m_seeAlso, m_search, m_tagging})
        box->setEnabled(false);

    connect(m_name, &QLineEdit::editingFinished, this, [this] { setName(m_name); });
    connect(m_aliases, &QLineEdit::editingFinished, this, [this] { setAliases(m_aliases); });
    connect(m_url, &QLineEdit::editingFinished, this, [this] { setURL(m_url); });
    connect(m_go, &QPushButton::clicked, this, [this] { go(m_go); });
    connect(m_launch, &QPushButton::clicked, this, [this] { launchPath(m_launch); });
    // activated and clicked fire for user actions only. setInfo can therefore set the label and
    // the check boxes from the records without writing the same values back to the database.
    connect(m_label, &QComboBox::activated, this,
            [this](int index) { setLabel(m_label->itemData(index).toInt()); });
    connect(m_locked, &QCheckBox::clicked, this, [this] { setLocked(m_locked); });
    connect(m_classify, &QCheckBox::clicked, this, [this] { setClassify(m_classify); });
    connect(m_seeAlso, &QCheckBox::clicked, this, [this] { setSeeAlso(m_seeAlso); });
    connect(m_search, &QCheckBox::clicked, this, [this] { setSearch(m_search); });
    connect(m_tagging, &QCheckBox::clicked, this, [this] { setTagging(m_tagging); });
    connect(m_basic, &QToolButton::clicked, this, [this] { toggleBasicInformation(m_basic); });
    connect(more, &QPushButton::clicked, this, [this, more] { toggleAdditionalInformation(more); });
    connect(help, &QPushButton::clicked, this, [this] { showHelp(); });
    connect(m_icon, &InfoIconView::imageDropped, this, &InfoPanel::iconDidChange);
    // The comment is written when the view loses the focus.
    m_comments->installEventFilter(this);

    adjustSize();
    // At least 340 wide, even if the layout would fit in less.
    resize(std::max(width(), 340), height());
    // Without a stored frame the panel goes to the top right of the primary screen. QRect::right()
    // is left + width - 1, hence the + 1: an area from 0 with a width of 1920 has right() = 1919.
    if (!panels::restoreFrame(this, kAutosaveName)) {
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            move(area.right() + 1 - kRightInset - width(), area.top() + kTopInset);
        }
    }
    // Collapsed once the window has its frame (a frame restored before the
    // window shows would otherwise be applied over the collapse).
    m_collapseWhenShown =
        platform::UserDefaults::standardUserDefaults().boolForKey(kHiddenBasicInfoKey);
    g_shared = this;
}

InfoPanel::~InfoPanel()
{
    // The test matters because closeEvent has already given up the shared slot. A new panel may
    // have taken it before this one is destroyed, and that one must stay registered.
    if (g_shared == this) g_shared = nullptr;
    invalidate();
}

InfoPanel* InfoPanel::sharedInstance() { return g_shared.data(); }

InfoPanel* InfoPanel::orderFrontInfoPanel()
{
    // A closed panel has left g_shared, so a new one is made. setInfo runs before show(), so the
    // panel appears with the current selection already filled in.
    InfoPanel* panel = g_shared ? g_shared.data() : new InfoPanel;
    panel->setInfo();
    panel->show();
    panel->raise();
    return panel;
}

void InfoPanel::setMainWindowProvider(std::function<QWidget*()> provider)
{
    g_mainWindow = std::move(provider);
}

void InfoPanel::setSelectionProvider(std::function<QList<KRecord*>(QWidget*)> provider)
{
    g_selection = std::move(provider);
}

KBase2* InfoPanel::infoKBase() const { return static_cast<KBase2*>(_infoKBase.data()); }

bool InfoPanel::eventFilter(QObject* watched, QEvent* event)
{
    // QPlainTextEdit has no editingFinished signal, so losing the focus takes its place. The event
    // is passed on afterwards and the text view still handles it.
    if (watched == m_comments && event->type() == QEvent::FocusOut) setComments(m_comments);
    return QWidget::eventFilter(watched, event);
}

// Covers the controls that make sense for exactly one record. Comments and check boxes also work
// on several records and are handled separately in setInfo.
void InfoPanel::setControlsOfOne(bool enabled)
{
    for (QWidget* w : std::initializer_list<QWidget*>{m_name, m_aliases, m_url, m_path, m_go,
                                                     m_launch, m_tags, m_label})
        w->setEnabled(enabled);
    m_icon->setEditable(enabled);
}

// Shows either a real comment or a grey, centred placeholder. The flag is stored so that
// setComments never writes placeholder text to a record.
void InfoPanel::setCommentText(const QString& text, bool placeholder)
{
    m_commentPlaceholder = placeholder;
    QPalette palette = m_comments->palette();
    // The normal text colour is taken from WindowText, because the Text role may still hold the
    // grey of an earlier placeholder.
    palette.setColor(QPalette::Text, placeholder ? QColor(Qt::gray) : palette.color(QPalette::WindowText));
    m_comments->setPalette(palette);
    // Setting the text resets the cursor and the undo history of the view, so this is skipped when
    // the text is already there.
    if (m_comments->toPlainText() != text) m_comments->setPlainText(text);
    QTextCursor cursor(m_comments->document());
    cursor.select(QTextCursor::Document);
    QTextBlockFormat format;
    format.setAlignment(placeholder ? Qt::AlignHCenter : Qt::AlignLeft);
    // Alignment belongs to each paragraph, so the cursor selects the whole document first. Merging
    // leaves the other paragraph settings alone.
    cursor.mergeBlockFormat(format);
}

// Rebuilds the whole panel from the current selection. It overwrites the controls and the
// remembered texts, so pending edits have to be written with getInfo first, as updateInfo does.
// Without a database window the record list stays empty and the panel shows "No Selection".
void InfoPanel::setInfo()
{
    QWidget* window = g_mainWindow ? g_mainWindow() : WindowRegistry::shared().mainWindow();
    KBaseWindow* kbaseWindow = window ? WindowRegistry::kbaseWindow(window) : nullptr;
    QList<KRecord*> records;
    if (kbaseWindow) {
        // The provider comes first, then the application delegate, then the window's own
        // selection.
        if (g_selection)
            records = g_selection(window);
        else if (ZaroDelegate* delegate = ZaroDelegate::shared())
            records = delegate->selectedFocusedRecordsForSender(this, window);
        else
            records = kbaseWindow->selectedRecordsForView();
    }
    const qsizetype n = records.size();
    KBase2* kbase = nullptr;
    bool readOnly = true;
    // A single record decides the database by itself, whatever the window shows. Otherwise the
    // window's database is used. If the window has none, several records must all share one
    // database; a single stranger sets kbase to null, which makes the selection read-only.
    if (n == 1) {
        kbase = ZaroTab::kbaseOfRecord(records.first());
        readOnly = !kbase || kbase->readOnly();
    } else if (kbaseWindow && kbaseWindow->kbase()) {
        kbase = kbaseWindow->kbase();
        readOnly = !kbase || kbase->readOnly();
    } else if (n > 1) {
        kbase = ZaroTab::kbaseOfRecord(records.first());
        for (KRecord* record : records)
            if (ZaroTab::kbaseOfRecord(record) != kbase) kbase = nullptr;
        readOnly = !kbase || kbase->readOnly();
    }
    // Records are remembered by database and ID rather than by pointer, and each edit looks them
    // up again. Without a database the ID list stays empty and getSelectedRecords fails, which
    // stops every edit of the selection as a whole.
    _infoKBase = kbase;
    _infoIDs = kbase ? KBase2::IDsOfRecords(records) : QList<quint32>();
    KRecord* one = n == 1 ? records.first() : nullptr;
    _infoID = one ? one->krecordID() : kNoRecordID;

    // multiple allows the check boxes for one or more writable records, while general allows the
    // single-record controls for exactly one.
    const bool multiple = kbase && n > 0 && !readOnly;
    const bool general = n == 1 && !readOnly;
    // A visible panel is touched only when the state changes. A hidden one is always set, so it
    // never opens with stale states.
    if (general != generalEnabled_ || !isVisible()) setControlsOfOne(general);
    generalEnabled_ = general;

    const QString url = one ? one->stringURL() : QString();
    const QString path = one ? one->path() : QString();
    const QString aliases = one ? one->aliases() : QString();

    QString name, comment;
    bool editable = false, placeholder = false;
    if (one) {
        name = one->title();
        comment = one->comment();
        editable = !readOnly;
    } else if (n > 1) {
        name = panels::localized(QStringLiteral("%1 items selected")).arg(n);
        const QString first = records.first()->comment();
        // A shared comment can be edited for all records at once. "Draft" and "Draft" show
        // "Draft"; "Draft" and "draft" differ in case and give the placeholder, which is
        // read-only. The newline at the start of a placeholder moves its text to the second line
        // of the box.
        bool equal = true;
        for (KRecord* record : records)
            if (record->comment().compare(first, Qt::CaseSensitive) != 0) equal = false;
        if (equal) {
            comment = first;
            editable = !readOnly && kbase;
        } else {
            comment = QStringLiteral("\n") + panels::localized(QStringLiteral("Multiple Selection"));
            placeholder = true;
        }
    } else {
        comment = QStringLiteral("\n") + panels::localized(QStringLiteral("No Selection"));
        placeholder = true;
    }
    commentsEnabled_ = editable;
    m_comments->setReadOnly(!editable);
    // An unchanged comment is not set again, which keeps the insertion point.
    if (placeholder) {
        // The remembered comment becomes null, so setComments has nothing to compare and writes
        // nothing.
        setCommentText(comment, true);
        _infoComments = QString();
    } else {
        // An empty comment is kept as an empty string that is not null, since setComments reads
        // null as nothing to write and the first comment on a record would be lost.
        const QString shown = comment.isNull() ? QStringLiteral("") : comment;
        if (_infoComments != shown || m_commentPlaceholder) setCommentText(shown, false);
        _infoComments = shown;
    }
    // With no record or with several, one is null and the tag field gets no record.
    m_tags->setKRecord(one);

    multipleEnabled_ = multiple;
    for (MixedCheckBox* box : {m_locked, m_classify, m_seeAlso, m_search})
        box->setEnabled(multiple);
    if (n > 0) {
        auto flags = [](KRecord* r) {
            return std::array<bool, 5>{r->locked(), r->excludeFromClassification(),
                                       r->excludeFromSeeAlso(), r->excludeFromSearch(),
                                       r->excludeFromTagging()};
        };
        // The first record sets the reference and a flag that differs in any later one is marked
        // as mixed. For three records locked, locked and unlocked, mixed[0] becomes true and the
        // box is partly checked. The array order here must match the order of boxes[] below.
        const std::array<bool, 5> first = flags(records.first());
        std::array<bool, 5> mixed{};
        bool canBeTag = false;
        for (KRecord* record : records) {
            const std::array<bool, 5> f = flags(record);
            for (int i = 0; i < 5; ++i)
                if (f[i] != first[i]) mixed[i] = true;
            if (!canBeTag && record->canBeTag()) canBeTag = true;
            // Once a record that can be a tag is found and all five flags are mixed, further
            // records cannot change the result, so large selections need not be read to the end.
            if (canBeTag && std::all_of(mixed.begin(), mixed.end(), [](bool m) { return m; }))
                break;
        }
        MixedCheckBox* boxes[] = {m_locked, m_classify, m_seeAlso, m_search, m_tagging};
        for (int i = 0; i < 5; ++i)
            boxes[i]->setCheckState(mixed[i] ? Qt::PartiallyChecked
                                             : (first[i] ? Qt::Checked : Qt::Unchecked));
        // One record that can be a tag is enough to enable the box, even if others in the
        // selection cannot.
        m_tagging->setEnabled(canBeTag && multiple);
    } else {
        for (MixedCheckBox* box : {m_locked, m_classify, m_seeAlso, m_search, m_tagging})
            box->setCheckState(Qt::Unchecked);
        m_tagging->setEnabled(false);
    }

    // Gives null unless exactly one record is selected, and never null when there is one. With two
    // records the name field reads "2 items selected" but the remembered name is null, so setName
    // cannot write that text as a title.
    auto cached = [one](const QString& value) {
        return one ? (value.isNull() ? QStringLiteral("") : value) : QString();
    };
    m_name->setText(name);
    _infoName = cached(name);
    m_title->setText(one ? one->title()
                         : panels::localized(n ? QStringLiteral("Multiple Selection")
                                               : QStringLiteral("No Selection")));
    m_aliases->setText(aliases);
    _infoAliases = cached(aliases);
    m_url->setText(url);
    _infoUrl = cached(url);
    // The field shows the normalized path, while _infoPath keeps the record's own path for
    // launchPath.
    m_path->setText(one ? one->normalizedPath() : QString());
    _infoPath = path;

    m_sizeTitle->setText(panels::localized(QStringLiteral("Size:")));
    if (one) {
        m_location->setText(one->globalDisplayLocation());
        m_location->setToolTip(m_location->text());
        fillInstances(one);
        QString size = one->fileSizeString();
        if (one->isNode()) {
            // A group with 12 items at any depth gets " (12 items)" after its size; an empty group
            // gets no addition. Other records append their info string when they have one.
            const qint32 deep = one->numberOfDeepChildren();
            if (deep > 0) size += panels::localized(QStringLiteral(" (%1 items)")).arg(deep);
        } else if (const QString info = one->infoString(); !info.isEmpty()) {
            size += QStringLiteral(", %1").arg(info);
        }
        m_size->setText(size);
        m_label->setCurrentIndex(labelItemIndex(int(one->label())));
        m_added->setText(one->localizedAdditionDateDescription());
        m_created->setText(one->localizedCreationDateDescription());
        m_modified->setText(one->localizedModificationDateDescription());
        m_kind->setText(one->kind());
    } else {
        m_instances->setText(dash());
        m_instances->setEnabled(false);
        m_instancesMenu->clear();
        for (QLabel* l : {m_location, m_size, m_added, m_created, m_modified, m_kind})
            l->setText(dash());
        m_location->setToolTip(dash());
        m_label->setCurrentIndex(0);
    }
    if (n > 0) {
        const QImage icon = imageOf(KRecord::iconForSelection(records));
        // A selection without a usable bitmap gets an empty pixmap, so the icon of the previous
        // selection does not stay behind.
        m_icon->setPixmap(icon.isNull() ? QPixmap()
                                        : QPixmap::fromImage(icon.scaled(
                                              kIconSize, kIconSize, Qt::KeepAspectRatio,
                                              Qt::SmoothTransformation)));
    } else {
        m_icon->clear();
    }
    // Null for an empty or multiple selection, and no effect while the metadata section is closed.
    updateAdditionalInformationWithRecord(one);
}

// Turns a label number into its combo box index, skipping the separator: 3 gives 4, 7 gives 8.
// Zero and numbers outside 1 to 7 select "None".
int InfoPanel::labelItemIndex(int label) { return label >= 1 && label <= 7 ? label + 1 : 0; }

// Rebuilds the pop-up that lists where a record lives: its enclosing groups as an indented tree
// going upwards, then its duplicates. Choosing an entry reveals that group or duplicate.
void InfoPanel::fillInstances(KRecord* record)
{
    m_instancesMenu->clear();
    const QLocale locale;
    m_instances->setText(panels::localized(QStringLiteral("%1 replicates, %2 duplicates"))
                             .arg(locale.toString(record->numberOfReplicants()),
                                  locale.toString(record->numberOfDuplicates())));
    m_instances->setEnabled(true);
    titledSeparator(m_instancesMenu, panels::localized(QStringLiteral("Enclosing Groups")));
    // The parent groups, each followed by its own parents one level deeper.
    std::function<void(KRecord*, int)> addParents = [&](KRecord* child, int level) {
        // Bounds the climb at 16 levels, so a very deep or circular chain of parents cannot
        // recurse without end.
        if (level > 16) return;
        for (KRecord* parent : child->parentContainers()) {
            QAction* item = m_instancesMenu->addAction(
                QString(level * 3, QLatin1Char(' ')) + parent->title());
            item->setIcon(QPixmap::fromImage(imageOf(parent->menuIcon())));
            QPointer<InfoPanel> self(this);
            connect(item, &QAction::triggered, this, [self, parent] {
                if (self) self->revealParentGroup(parent);
            });
            // Runs right after the parent's own item is added, so its parents follow it directly.
            // Level 1 is indented by 3 spaces and level 2 by 6. A group reached along two paths is
            // listed once for each.
            addParents(parent, level + 1);
        }
    };
    addParents(record, 1);
    const QList<KRecord*> duplicates = record->duplicates();
    if (!duplicates.isEmpty()) {
        m_instancesMenu->addSeparator();
        titledSeparator(m_instancesMenu, panels::localized(QStringLiteral("Duplicates")));
        for (KRecord* duplicate : duplicates) {
            QAction* item = m_instancesMenu->addAction(QStringLiteral("   ") + duplicate->title());
            item->setIcon(QPixmap::fromImage(imageOf(duplicate->menuIcon())));
            QPointer<InfoPanel> self(this);
            connect(item, &QAction::triggered, this, [self, duplicate] {
                if (self) self->revealParentGroup(duplicate);
            });
        }
    }
}

// Writes whatever the user has changed but not yet committed. Each setter returns at once if its
// text is unchanged or nothing is remembered, so calling this without edits costs no database
// write. The setters ignore their sender, hence the null arguments.
void InfoPanel::getInfo()
{
    setName(nullptr);
    setAliases(nullptr);
    setURL(nullptr);
    setComments(nullptr);
    m_tags->updateTagsOfRecord();
}

void InfoPanel::updateInfo()
{
    // The order is essential: setInfo replaces the controls' contents, so edits have to be written
    // first. A hidden panel just forgets its selection, and orderFrontInfoPanel fills it again
    // when it is next wanted.
    if (isVisible()) {
        getInfo();
        setInfo();
    } else {
        invalidate();
    }
}

// Drops the link to the selection. QString::clear makes a string null, so the text setters then
// have nothing to write, and without a database the record lookups fail as well.
void InfoPanel::invalidate()
{
    _infoID = kNoRecordID;
    _infoKBase = nullptr;
    _infoIDs.clear();
    _infoName.clear();
    _infoAliases.clear();
    _infoUrl.clear();
    _infoComments.clear();
    _infoPath.clear();
}

// Looks the single record up afresh on every call. Null when the selection was not exactly one
// record, so callers have to test the result.
KRecord* InfoPanel::selectedRecord() const
{
    KBase2* kbase = infoKBase();
    return kbase && _infoID != kNoRecordID ? kbase->recordWithID(_infoID) : nullptr;
}

// Resolves the remembered IDs to records. Either output may be null if the caller does not need
// it. On failure the outputs given are emptied, so they never hold values from before.
bool InfoPanel::getSelectedRecords(QList<KRecord*>* records, KBase2** kbase) const
{
    KBase2* held = infoKBase();
    if (!held || _infoIDs.isEmpty()) {
        if (records) records->clear();
        if (kbase) *kbase = nullptr;
        return false;
    }
    if (records) *records = held->recordsWithIDs(_infoIDs);
    if (kbase) *kbase = held;
    return true;
}

// Writes the title only if a single record is shown and the text differs from the remembered one.
// setAliases and setURL follow the same pattern.
void InfoPanel::setName(QObject*)
{
    if (_infoName.isNull() || m_name->text() == _infoName) return;
    // Cleared before the database is called: if the change leads back here through updateInfo, the
    // null stops a second write. It stays null until setInfo remembers a name again.
    _infoName = QString();
    KBase2* kbase = infoKBase();
    if (KRecord* record = selectedRecord(); kbase && record)
        kbase->setTitle(m_name->text(), record, false);
}

void InfoPanel::setAliases(QObject*)
{
    if (_infoAliases.isNull() || m_aliases->text() == _infoAliases) return;
    _infoAliases = QString();
    KBase2* kbase = infoKBase();
    if (KRecord* record = selectedRecord(); kbase && record)
        kbase->setAliases(m_aliases->text(), record);
}

void InfoPanel::setURL(QObject*)
{
    if (_infoUrl.isNull() || m_url->text() == _infoUrl) return;
    _infoUrl = QString();
    KBase2* kbase = infoKBase();
    if (KRecord* record = selectedRecord(); kbase && record)
        kbase->setStringURL(m_url->text(), record, true);
}

void InfoPanel::setComments(QObject*)
{
    // Three reasons to write nothing: the comment is not editable, the box shows a placeholder, or
    // no comment is remembered.
    if (!commentsEnabled_ || m_commentPlaceholder || _infoComments.isNull()) return;
    const QString text = m_comments->toPlainText();
    if (text == _infoComments) return;
    _infoComments = QString();
    QList<KRecord*> records;
    KBase2* kbase = nullptr;
    if (!getSelectedRecords(&records, &kbase)) return;
    kbase->setComment(text, records);
    // Unlike the name, the comment is remembered again after the write. The view can then be
    // edited further and the next loss of focus compares with the text just stored.
    _infoComments = text;
}

void InfoPanel::setLabel(int label)
{
    QList<KRecord*> records;
    KBase2* kbase = nullptr;
    if (!getSelectedRecords(&records, &kbase)) return;
    // Pushed before the change, while the records still have their old label.
    kbase->pushPropertiesOfRecords(records, QStringLiteral("Label"));
    kbase->setLabel(unsigned(label), records);
}

// Shared by the five check box actions, which differ only in box, title and database method. The
// setter is a member function pointer and applies one value to all selected records, so a mixed
// selection becomes uniform.
void InfoPanel::setFlag(MixedCheckBox* box, const QString& undoTitle,
                        bool (KBase2::*setter)(bool, const QList<KRecord*>&))
{
    QList<KRecord*> records;
    KBase2* kbase = nullptr;
    if (!getSelectedRecords(&records, &kbase)) return;
    // A click that leaves the box mixed means on.
    if (box->checkState() == Qt::PartiallyChecked) box->setCheckState(Qt::Checked);
    const bool on = box->checkState() != Qt::Unchecked;
    // As with the label, the old properties are pushed before the setter replaces them.
    kbase->pushPropertiesOfRecords(records, undoTitle);
    (kbase->*setter)(on, records);
}

void InfoPanel::setLocked(QObject*) { setFlag(m_locked, QStringLiteral("Locking"), &KBase2::setLocking); }
void InfoPanel::setClassify(QObject*)
{
    setFlag(m_classify, QStringLiteral("Exclude from Classification"),
            &KBase2::setExcludeFromClassification);
}
void InfoPanel::setSeeAlso(QObject*)
{
    setFlag(m_seeAlso, QStringLiteral("Exclude from See Also"), &KBase2::setExcludeFromSeeAlso);
}
void InfoPanel::setSearch(QObject*)
{
    setFlag(m_search, QStringLiteral("Exclude from Search"), &KBase2::setExcludeFromSearch);
}
void InfoPanel::setTagging(QObject*)
{
    setFlag(m_tagging, QStringLiteral("Exclude from Tagging"), &KBase2::setExcludeFromTagging);
}

void InfoPanel::iconDidChange(const QImage& image)
{
    KBase2* kbase = infoKBase();
    KRecord* record = selectedRecord();
    if (!kbase || !record || image.isNull()) return;
    // The dropped QImage is wrapped in an image of the same size in pixels, the type setThumbnail
    // takes.
    varno::ImagePtr picture = varno::Image::create(QSizeF(image.size()));
    picture->addRepresentation(std::make_shared<varno::BitmapImageRep>(image));
    kbase->setThumbnail(picture, record);
}

void InfoPanel::go(QObject*)
{
    const QString text = m_url->text().trimmed();
    if (text.isEmpty()) {
        platform::beep();
        return;
    }
    QUrl url;
    // A leading slash marks a file path, which must not be parsed as a URL: a "?" or "#" in a file
    // name would be read as a query or fragment.
    if (text.startsWith(QLatin1Char('/'))) {
        url = QUrl::fromLocalFile(text);
    } else {
        url = QUrl(text, QUrl::StrictMode);
        // Strict parsing refuses characters such as spaces, so the text is encoded and tried
        // again: "a b" becomes "a%20b". URL delimiters are left alone, and so is "%", which keeps
        // an existing "%20" from turning into "%2520".
        if (!url.isValid() || url.scheme().isEmpty())
            url = QUrl(QString::fromLatin1(QUrl::toPercentEncoding(text, ":/?#[]@!$&'()*+,;=%~")),
                       QUrl::StrictMode);
    }
    // Encoding adds no scheme, so a bare word still ends here with a log entry and a beep.
    if (!url.isValid() || url.scheme().isEmpty()) {
        platform::log(QStringLiteral("go: no URL in '%1'").arg(text));
        platform::beep();
        return;
    }
    if (!platform::Workspace::shared().openURL(url)) platform::beep();
}

void InfoPanel::launchPath(QObject*)
{
    // Empty unless a single record with a path is shown; the button then does nothing, without a
    // beep.
    if (_infoPath.isEmpty()) return;
    if (!platform::Workspace::shared().openFile(_infoPath)) platform::beep();
}

void InfoPanel::revealParentGroup(KRecord* address)
{
    // The pointer was captured when the menu was filled and the record may be gone by now. It
    // serves only as a key for the lookup, and just the record found there is used.
    KRecord* record = KBase2::recordWithAddressInKBases(address);
    if (!record) {
        platform::beep();
        return;
    }
    if (ZaroDelegate* delegate = ZaroDelegate::shared()) delegate->revealRecords({record}, true);
}

bool InfoPanel::isBasicInformationHidden() const { return m_basicView->isHidden(); }

void InfoPanel::resizeKeepingTop(int deltaHeight) { resizeKeepingTop(geometry(), deltaHeight); }

void InfoPanel::resizeKeepingTop(QRect frame, int deltaHeight)
{
    // Growing first gives up what would not fit on the screen.
    if (deltaHeight > 0) {
        if (QScreen* screen = this->screen()) {
            const int room = screen->availableGeometry().height();
            // Makes room by shrinking the old frame first. With 900 available, a height of 850 and
            // a growth of 140, the frame is cut to 760 and ends at 900. If the growth alone fills
            // the screen, the frame is left as it is.
            if (frame.height() + deltaHeight > room && room > deltaHeight)
                frame.setHeight(room - deltaHeight);
        }
    }
    frame.setHeight(std::max(1, frame.height() + deltaHeight));
    // Clears an explicit minimum height, which would otherwise keep setGeometry from making the
    // panel smaller. Changing only the height of the rectangle keeps its top edge in place.
    setMinimumHeight(0);
    setGeometry(frame);
}

void InfoPanel::toggleBasicInformation(QObject* sender)
{
    // isHidden() asks about the view's own state. isVisible() would also be false while the panel
    // itself is not shown.
    const bool hide = !m_basicView->isHidden();
    // The frame before the change: showing the view lets the layout grow
    // the panel to its new minimum at once.
    const QRect before = geometry();
    m_basicView->setVisible(!hide);
    m_basic->setChecked(!hide);
    m_basic->setArrowType(hide ? Qt::RightArrow : Qt::DownArrow);
    resizeKeepingTop(before, hide ? -kBasicInfoHeight : kBasicInfoHeight);
    // A null sender marks a change made by the panel itself, in showEvent or closeEvent. Only a
    // user's choice is stored.
    if (sender) platform::UserDefaults::standardUserDefaults().setBool(hide, kHiddenBasicInfoKey);
}

void InfoPanel::toggleAdditionalInformation(QObject* sender)
{
    // The section exists only while it is open: a null _additionalInformation means closed, and
    // each click creates or deletes the whole view.
    if (!_additionalInformation) {
        _additionalInfoScrollView = new QScrollArea(this);
        _additionalInfoScrollView->setObjectName(QStringLiteral("additionalInfoScrollView"));
        _additionalInfoScrollView->setFrameShape(QFrame::NoFrame);
        _additionalInfoScrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        _additionalInfoScrollView->setWidgetResizable(false);
        _additionalInformation = new MetaDataView;
        // The 20 pixels are the panel layout's left and right margins of 10 each.
        _additionalInformation->resize(width() - 20, 10);
        _additionalInfoScrollView->setWidget(_additionalInformation);
        // Inserted before the last layout item, the stretch, so that spare space stays at the
        // bottom.
        static_cast<QVBoxLayout*>(layout())->insertWidget(layout()->count() - 1,
                                                          _additionalInfoScrollView);
        // Starts at height 0 so that the update below sees the full height as growth and enlarges
        // the panel by that amount.
        _additionalInfoScrollView->setFixedHeight(0);
        updateAdditionalInformationWithRecord(selectedRecord());
    } else {
        // Read before the deletion, as it tells how much the panel has to shrink. The scroll area
        // owns the metadata view and deletes it too, so both pointers are reset.
        const int height = _additionalInfoScrollView->height();
        delete _additionalInfoScrollView;
        _additionalInfoScrollView = nullptr;
        _additionalInformation = nullptr;
        resizeKeepingTop(-height);
    }
    if (sender)
        platform::UserDefaults::standardUserDefaults().setBool(!_additionalInformation,
                                                               kHiddenAdditionalInfoKey);
}

void InfoPanel::updateAdditionalInformationWithRecord(KRecord* record)
{
    if (!_additionalInformation) return;
    _additionalInformation->setRecord(record);
    const QSize fitted = _additionalInformation->sizeToFit();
    int limit = fitted.height();
    if (QScreen* screen = this->screen())
        limit = std::max(0, screen->availableGeometry().height() - minSize().height());
    const int visible = std::min(fitted.height(), limit);
    _additionalInfoScrollView->setVerticalScrollBarPolicy(
        fitted.height() > limit ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    // The panel changes by the difference only: going from a section of 120 to one of 200 adds 80.
    // An unchanged height leaves the window alone.
    const int delta = visible - _additionalInfoScrollView->height();
    _additionalInfoScrollView->setFixedHeight(visible);
    if (delta != 0) resizeKeepingTop(delta);
    // A new record starts at the top, even if the previous one had been scrolled.
    _additionalInfoScrollView->verticalScrollBar()->setValue(0);
}

QSize InfoPanel::minSize() const
{
    QSize size = minimumSizeHint();
    if (isBasicInformationHidden()) size.setHeight(size.height() - kBasicInfoHeight);
    if (_additionalInfoScrollView) size.setHeight(size.height() + _additionalInfoScrollView->height());
    return size;
}

// Resolves the records at the moment the data is requested. If the selection has been forgotten,
// nothing is put on the pasteboard.
void InfoPanel::provideDataForType(platform::Pasteboard& pasteboard, const QString& type)
{
    QList<KRecord*> records;
    if (getSelectedRecords(&records, nullptr))
        DragAndDropServices::shared().provideDataForType(pasteboard, type, records);
}

void InfoPanel::showHelp(QObject*) { panels::showHelpAnchor(kHelpAnchor); }

void InfoPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The null sender keeps this from storing the preference again. The flag is reset below, so
    // hiding and showing the same panel does not collapse a section the user has opened since.
    if (m_collapseWhenShown && !isBasicInformationHidden()) toggleBasicInformation(nullptr);
    m_collapseWhenShown = false;
}

void InfoPanel::closeEvent(QCloseEvent* event)
{
    // Comes first, while the controls and the remembered IDs still belong together.
    getInfo();
    // Deletion follows only after the close, so the slot is freed here; a request for the panel in
    // between then creates a new one instead of reusing this one.
    if (g_shared == this) g_shared = nullptr;
    // Saved at full height; the defaults collapse it again when it loads.
    if (isBasicInformationHidden()) toggleBasicInformation(nullptr);
    // The metadata section is closed before saving, so its height, which depends on the record,
    // does not become part of the stored frame.
    if (_additionalInformation) toggleAdditionalInformation(nullptr);
    panels::saveFrame(this, kAutosaveName);
    QWidget::closeEvent(event);
}
