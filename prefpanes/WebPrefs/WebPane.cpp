/*
 * Edits the web settings: content switches, fonts, style sheets, text encoding and cookies.
 * Selecting the pane copies the settings into the controls, and leaving it copies most of them
 * back. The fonts and the feed style sheet are the exception: their handlers store a choice at
 * once, and willUnselect does not write them. Access to the web settings goes through web(), which
 * picks the object that belongs to the host's store, while the deletion of cookies at quitting is
 * kept in the general preferences.
 */
#include "prefpanes/WebPrefs/WebPane.h"

#include "Classes/urls/URL.h"
#include "Classes/urls/URLComponents.h"
#include "Zaro/gui/settings/WebPreferences.h"
#include "Zaro/gui/settings/ZaroPreferences.h"

#include <QtCore/QFileInfo>
#include <QtWidgets/QApplication>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyle>

WebKitPreferencesPref::WebKitPreferencesPref() = default;
// Defined here, where WebPreferences is a complete type; the header only declares it, and
// unique_ptr cannot delete an incomplete type.
WebKitPreferencesPref::~WebKitPreferencesPref() = default;

QIcon WebKitPreferencesPref::icon() const
{
    return QApplication::style()->standardIcon(QStyle::SP_DriveNetIcon);
}

QWidget* WebKitPreferencesPref::loadMainView(prefpanes::PreferencePaneHost* host)
{
    m_ownWeb.reset(); // the new host may bring another store
    return BasicPane::loadMainView(host);
}

// Stores are compared by address. For the standard store the shared object is returned; for
// another one the pane keeps its own object and replaces it when the store changes, so a reference
// from here should not be held across a change of host.
WebPreferences& WebKitPreferencesPref::web()
{
    platform::UserDefaults& store = prefs().userDefaults();
    if (&store == &WebPreferences::standardPreferences().userDefaults())
        return WebPreferences::standardPreferences();
    if (!m_ownWeb || &m_ownWeb->userDefaults() != &store)
        m_ownWeb = std::make_unique<WebPreferences>(store);
    return *m_ownWeb;
}

void WebKitPreferencesPref::buildView(QWidget*, QVBoxLayout* layout)
{
    QVBoxLayout* content = section(layout, tr("Web content"));
    auto* columns = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    columns->addLayout(left);
    columns->addLayout(right);
    content->addLayout(columns);
    javascript = checkBox(left, QStringLiteral("javascript"), tr("Enable JavaScript"));
    blockPopups = checkBox(left, QStringLiteral("blockPopups"), tr("Block pop-up windows"));
    blockResizing =
        checkBox(left, QStringLiteral("blockResizing"), tr("Block resizing of windows"));
    blockAds = checkBox(left, QStringLiteral("blockAds"), tr("Block advertisements"));
    plugins = checkBox(left, QStringLiteral("plugins"), tr("Enable plug-ins"));
    java = checkBox(right, QStringLiteral("java"), tr("Enable Java"));
    loadImages = checkBox(right, QStringLiteral("loadImages"), tr("Load images"));
    animateImages = checkBox(right, QStringLiteral("animateImages"), tr("Animate images"));
    loopImages = checkBox(right, QStringLiteral("loopImages"), tr("Loop animations"));
    printBackground = checkBox(right, QStringLiteral("printBackground"), tr("Print backgrounds"));
    zoomTextOnly = checkBox(right, QStringLiteral("zoomTextOnly"), tr("Zoom text only"));

    QVBoxLayout* looks = section(layout, tr("Appearance"));
    // The last argument is the tag by which fontFieldForTag finds the field again: 0 for the
    // standard font, 1 for the fixed one.
    standardFont = fontField(looks, QStringLiteral("standardFont"), tr("Standard font:"), 0);
    fixedFont = fontField(looks, QStringLiteral("fixedFont"), tr("Fixed-width font:"), 1);
    auto* sheetRow = new QHBoxLayout;
    sheetRow->addWidget(new QLabel(tr("Style sheet:")));
    stylesheet = new QLineEdit;
    stylesheet->setObjectName(QStringLiteral("stylesheet"));
    stylesheet->setPlaceholderText(tr("None"));
    sheetRow->addWidget(stylesheet, 1);
    auto* choose = new QPushButton(tr("Choose…"));
    choose->setObjectName(QStringLiteral("selectStyleSheet"));
    QObject::connect(choose, &QPushButton::clicked, this, [this] { selectStyleSheet(); });
    sheetRow->addWidget(choose);
    looks->addLayout(sheetRow);
    auto* feedRow = new QHBoxLayout;
    feedRow->addWidget(new QLabel(tr("Feed style sheet:")));
    feedstylesheet = new QComboBox;
    feedstylesheet->setObjectName(QStringLiteral("feedstylesheet"));
    // The activated signal comes only from a choice by the user, so refilling the box in
    // willSelect does not write the setting back.
    QObject::connect(feedstylesheet, &QComboBox::activated, this,
                     [this] { didChangeFeedStyleSheet(); });
    feedRow->addWidget(feedstylesheet, 1);
    looks->addLayout(feedRow);
    auto* encodingRow = new QHBoxLayout;
    encodingRow->addWidget(new QLabel(tr("Text encoding:")));
    encoding = new QComboBox;
    encoding->setObjectName(QStringLiteral("encoding"));
    encodingRow->addWidget(encoding, 1);
    looks->addLayout(encodingRow);

    QVBoxLayout* cookieBox = section(layout, tr("Cookies"));
    cookies = new prefwindow::RadioMatrix(nullptr, true);
    cookies->setObjectName(QStringLiteral("cookies"));
    // The policy constants serve as tags, so the selected tag can be stored without translation.
    cookies->addCell(tr("Always accept"), WebPreferences::AcceptAlways);
    cookies->addCell(tr("Never accept"), WebPreferences::AcceptNever);
    cookies->addCell(tr("Only from sites shown"), WebPreferences::AcceptOnlyFromMainDocumentDomain);
    cookieBox->addWidget(cookies);
    deleteCookies = checkBox(cookieBox, QStringLiteral("deleteCookies"),
                             tr("Delete cookies when the program ends"));
}

// Any tag other than 0 yields the fixed-width field.
QWidget* WebKitPreferencesPref::fontFieldForTag(int tag) const
{
    return tag == 0 ? standardFont : fixedFont;
}

void WebKitPreferencesPref::willSelect()
{
    WebPreferences& p = web();
    plugins->setChecked(p.arePlugInsEnabled());
    java->setChecked(p.isJavaEnabled());
    javascript->setChecked(p.isJavaScriptEnabled());
    // The box says "block" while the setting says "can open", hence the negation here and its
    // counterpart in willUnselect.
    blockPopups->setChecked(!p.javaScriptCanOpenWindowsAutomatically());
    blockResizing->setChecked(p.blockResizingOfWindows());
    blockAds->setChecked(p.blockAdvertisement());
    loadImages->setChecked(p.loadsImagesAutomatically());
    animateImages->setChecked(p.allowsAnimatedImages());
    loopImages->setChecked(p.allowsAnimatedImageLooping());
    printBackground->setChecked(p.shouldPrintBackgrounds());
    // The engine cannot zoom text alone.
    zoomTextOnly->setChecked(false);
    zoomTextOnly->setEnabled(WebPreferences::answersZoomsTextOnly());

    // The field stays empty when the sheet is switched off or its location does not parse. That
    // matters on leaving the pane, since an empty field makes willUnselect remove the stored
    // location.
    QString sheet;
    if (p.userStyleSheetEnabled()) {
        const varno::URLValue url = varno::URLWithStringOrPath(p.userStyleSheetLocation());
        if (!url.isNull()) sheet = varno::absoluteStringOrPath(url);
    }
    stylesheet->setText(sheet);

    QFont standard(p.standardFontFamily());
    standard.setPointSize(p.defaultFontSize());
    standardFont->setChosenFont(standard);
    QFont fixed(p.fixedFontFamily());
    fixed.setPointSize(p.defaultFixedFontSize());
    fixedFont->setChosenFont(fixed);

    cookies->selectCellWithTag(p.cookieAcceptPolicy());
    prefwindow::setEncoding(encoding, p.webEncoding(), true);
    deleteCookies->setChecked(prefs().deleteCookiesOnQuit());

    if (feedstylesheet) {
        feedstylesheet->clear();
        const QString chosen = p.feedStyleSheet();
        int selected = -1;
        for (const QString& path : p.availableFeedStyleSheets()) {
            // The box shows the bare file name, while the full path travels as item data for
            // didChangeFeedStyleSheet to store.
            feedstylesheet->addItem(QFileInfo(path).fileName(), path);
            // The last of several matches wins.
            if (path.size() == chosen.size() && path.compare(chosen, Qt::CaseInsensitive) == 0)
                selected = feedstylesheet->count() - 1;
        }
        // Adding to an empty box makes its first entry current, so the index is set explicitly
        // after the loop. With no match, -1 leaves the box without a choice instead of showing a
        // sheet that is not the stored one.
        feedstylesheet->setCurrentIndex(selected);
        feedstylesheet->setEnabled(feedstylesheet->count() > 0);
    }
}

// Writes the controls whether or not they were changed. It relies on willSelect having filled them
// before; otherwise the initial states of the controls would replace the stored settings.
// selectStyleSheet calls it too, while the pane stays open.
void WebKitPreferencesPref::willUnselect()
{
    WebPreferences& p = web();
    p.setPlugInsEnabled(plugins->isChecked());
    p.setJavaEnabled(java->isChecked());
    p.setJavaScriptEnabled(javascript->isChecked());
    p.setJavaScriptCanOpenWindowsAutomatically(!blockPopups->isChecked());
    p.setBlockResizingOfWindows(blockResizing->isChecked());
    p.setBlockAdvertisement(blockAds->isChecked());
    p.setLoadsImagesAutomatically(loadImages->isChecked());
    p.setAllowsAnimatedImages(animateImages->isChecked());
    p.setAllowsAnimatedImageLooping(loopImages->isChecked());
    p.setShouldPrintBackgrounds(printBackground->isChecked());
    // Text-only zoom: nothing to write, the engine does not know it.

    const QString text = stylesheet->text().trimmed();
    // The text may be a URL or a path. Blank text, or text that gives no URL, switches the sheet
    // off and removes its location, so the flag and the location always change together.
    const varno::URLValue url =
        text.isEmpty() ? varno::URLValue() : varno::URLWithStringOrPath(text);
    p.setUserStyleSheetEnabled(!url.isNull());
    if (!url.isNull())
        p.setUserStyleSheetLocation(url.absoluteString());
    else
        p.removeUserStyleSheetLocation();

    const int policy = cookies->selectedTag();
    // A negative tag means that no policy is selected, and the stored one is kept.
    if (policy >= 0) p.setCookieAcceptPolicy(policy);
    p.setWebEncoding(prefwindow::selectedEncoding(encoding));
    prefs().setDeleteCookiesOnQuit(deleteCookies->isChecked());
}

// The window calls this after the font chooser has changed a field. Only the family and the size
// are stored, each pair under its own settings; a field that is neither of the two changes
// nothing.
void WebKitPreferencesPref::didChangeFontOfField(QWidget* field)
{
    WebPreferences& p = web();
    if (field == standardFont) {
        const QFont font = standardFont->chosenFont();
        p.setStandardFontFamily(font.family());
        p.setDefaultFontSize(int(font.pointSizeF())); // whole points, cut off
    } else if (field == fixedFont) {
        const QFont font = fixedFont->chosenFont();
        p.setFixedFontFamily(font.family());
        // The fraction is dropped, not rounded: 12.75 points are stored as 12.
        p.setDefaultFixedFontSize(int(font.pointSizeF()));
    }
}

void WebKitPreferencesPref::selectStyleSheet()
{
    // The panel has to outlive this method, because open() returns at once; it is therefore
    // allocated on the heap and deletes itself on closing. Without a view it opens without a
    // parent.
    auto* panel = new QFileDialog(view() ? view()->window() : nullptr, tr("Stylesheet"));
    panel->setObjectName(QStringLiteral("styleSheetPanel"));
    panel->setOption(QFileDialog::DontUseNativeDialog, true);
    panel->setFileMode(QFileDialog::ExistingFile);
    panel->setAcceptMode(QFileDialog::AcceptOpen);
    panel->setLabelText(QFileDialog::Accept, tr("Choose"));
    panel->setNameFilter(tr("Style sheets (*.css)"));
    panel->setWindowModality(Qt::WindowModal);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    // The pane is the context object, so the connection ends with it and the handler cannot run on
    // a destroyed pane.
    QObject::connect(panel, &QFileDialog::finished, this, [this, panel](int result) {
        const QStringList files = panel->selectedFiles();
        if (result == QDialog::Accepted && !files.isEmpty()) {
            stylesheet->setText(files.first());
            // Setting the text by code stores nothing, hence the explicit write of the pane's
            // settings.
            willUnselect();
        }
    });
    panel->open();
}

void WebKitPreferencesPref::didChangeFeedStyleSheet()
{
    // An index of -1 means that nothing is chosen, and storing then would replace the setting with
    // an empty path.
    if (!feedstylesheet || feedstylesheet->currentIndex() < 0) return;
    web().setFeedStyleSheet(feedstylesheet->currentData().toString());
}
