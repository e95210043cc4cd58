#pragma once
// NavigationBar: the one-line bar of small square segments above the tabs
// of every document window: back, forward, reload or stop, the address of
// what the tab shows (its icon and the load progress drawn behind the
// text), word counts, the lock, preview switching, PDF pages, the sidebar,
// see also, keywords and the tags bar. Each segment carries a fixed tag
// saying what it is; clicks are dispatched by tag. The window sets it up
// for each tab and refreshes it four times a second.
//
// The bar paints its segments itself; which segments a tab gets, their
// widths and enabling are pure functions of a TabState, so they can be
// checked without a window.

#include "Zaro/windows/ZaroWindow.h"

#include <QtCore/QUrl>
#include <QtGui/QFont>
#include <QtGui/QPixmap>
#include <QtWidgets/QWidget>

class QMenu;

// The cell: what the bar shows besides its segments. Never copied.
class NavigationBarCell {
public:
    NavigationBarCell() = default;
    NavigationBarCell(const NavigationBarCell&) = delete;
    NavigationBarCell& operator=(const NavigationBarCell&) = delete;

    // Each setter answers whether the value changed.
    // Any icon is kept as a 16 x 16 picture.
    bool setIcon(const QIcon& icon);
    bool setStringURL(const QString& text, bool temporary, bool underlined);
    bool setInfo(const QString& info);
    bool setFloatValue(float value);
    bool setTemporary(bool temporary);

    const QPixmap& icon() const { return _icon; }
    QString info() const { return _strInfo; }
    float floatValue() const { return _value; }
    bool temporary() const { return _temp; }
    bool underlined() const { return _underlined; }
    // The address text, or the empty string.
    QString stringURL() const { return _strURL.isNull() ? QString("") : _strURL; }
    // The address segment's tool tip: the text without a file-URL prefix.
    QString addressToolTip() const { return _toolTip; }
    // Null for no text or blanks only; a file URL for "/..."; else the text
    // as an address or path, retried percent-escaped.
    QUrl URL() const;

    // What the address segment shows of a text: file URLs as their path.
    static QString displayAddress(const QString& text);
    // The system font of 9 points.
    static QFont infoFont();

private:
    QPixmap _icon;
    QString _strURL;
    QString _strInfo;
    QString _toolTip;
    float _value = -1.0f;
    bool _temp = false;
    bool _underlined = false;
};

class NavigationBar : public QWidget, public ZaroNavigationBar {
    Q_OBJECT
public:
    enum Tag {
        BackTag = 0, ForwardTag = 1, ReloadTag = 2, AddressTag = 3, InfoTag = 4, LockTag = 5,
        PreviewTag = 6, PageUpTag = 7, PageNumberTag = 8, PageDownTag = 9, SidebarTag = 10,
        SeeAlsoTag = 12, KeywordsTag = 13, TagsBarTag = 14,
    };
    static constexpr int kSegmentWidth = 24;
    static constexpr int kHeight = 23;

    // What the bar needs to know of a tab and its window.
    struct TabState {
        bool tabGiven = false;
        bool empty = true; // no tab, or an empty one
        bool hasContent = false;
        bool contentIsText = false;
        bool containsWords = false;
        bool contentIsHTML = false;
        bool quickLookText = false; // shown as a preview, text markup
        bool hasPDFView = false;
        int pageCount = 0;
        int currentPage = 0;
        bool hasWebView = false;
        bool hasTextView = false;
        bool hasSidebar = false;
        bool sidebarVisible = false;
        bool hasSeeDrawer = false;
        bool classifiable = false;
        bool tagsBarVisible = false;
        bool locked = false;
        bool editable = false;
        bool kbaseReadOnly = false;
        bool canGoBack = false;
        bool canGoForward = false;
    };
    struct Segment {
        int tag = 0;
        QString image; // named picture, empty for none
        QString toolTipKey;
        int width = kSegmentWidth;
        bool enabled = false;
        QString label;
        friend bool operator==(const Segment&, const Segment&) = default;
    };

    explicit NavigationBar(QWidget* parent = nullptr);
    ~NavigationBar() override;

    // --- The segments as functions of a tab --------------------------------------------
    static TabState stateForTab(ZaroTab* tab);
    // The segments present, in tag order, with widths, images and enabling
    // after set-up; fixedWidth gets everything but the address.
    static QList<Segment> segmentsForState(const TabState& state, double* fixedWidth);
    // max(0, bar width - fixed width).
    static int addressWidth(int barWidth, double fixedWidth);
    // "%d/%d" with the page number and count, "-" for one page or none.
    static QString pageNumberText(int currentPage, int pageCount);
    static int pageNumberWidth(int pageCount);
    static int wideInfoWidth();
    static int narrowInfoWidth();
    // The address shown for a link: empty without one; as it is with info;
    // else empty for "about:" and "applewebdata" links.
    static QString shownAddress(const QString& link, bool info);
    // "Disk" for paths, "Internet" for other text, none for empty text.
    static QString iconNameForAddress(const QString& shown);
    // "Info Locked", "Info Unlocked" or "Info ReadOnly".
    static QString lockImage(bool locked, bool editable);
    // The counts line, "%d lines, %d words, %d characters" localised.
    static QString countsText(qint64 lines, qint64 words, qint64 characters);
    static QString wordsText(qint64 words);

    // --- What the window calls ------------------------------------------------------------
    QWidget* widget() override { return this; }
    void setupForTab(ZaroTab* tab) override;
    void updateWithTab(ZaroTab* tab) override;
    void updateInfoForTab(ZaroTab* tab) override;
    void updateSidebarForTab(ZaroTab* tab) override;
    void setLocked(bool locked, bool editable) override;
    void updateLink(const QString& link, const QString& info, bool temp, const QIcon& icon,
                    double progress) override;
    void setCachedImageNamed(const QString& name, int tag) override;
    void setIcon(const QIcon& icon) override;
    void updateIcon(const QIcon& icon) override { setIcon(icon); }
    void alignBars() override;

    // Shows a web address and its load state (web view null: no page).
    void updateWebView(ZaroWebView* webView, const QString& link, bool info, bool temp, bool icon,
                       double progress);
    void setFloatValue(float value);
    void setTemporary(bool temporary);
    void setStringURL(const QString& text, bool temporary, bool underlined);
    const NavigationBarCell& cell() const { return _navigationBarCell; }
    QUrl URL() const { return _navigationBarCell.URL(); }
    QString stringURL() const { return _navigationBarCell.stringURL(); }

    // --- Segments ---------------------------------------------------------------------------
    const QList<Segment>& segments() const { return _segments; }
    int segmentCount() const { return int(_segments.size()); }
    // -1 for a tag that is not present.
    int segmentForTag(int tag) const;
    const Segment* segmentWithTag(int tag) const;
    bool isEnabledForTag(int tag) const;
    QString imageForTag(int tag) const;
    QString toolTipForTag(int tag) const;
    QString labelForTag(int tag) const;
    QRect rectForSegment(int segment) const;
    double fixedWidth() const { return _fixedWidth; }
    bool isEmptySetup() const { return _isEmpty; }

    // Clicks, by the tag of the segment; always NO (the bar sends itself).
    bool sendAction(int tag, Qt::KeyboardModifiers modifiers = {});
    // The keyword menu of the tab's record; null without topics.
    QMenu* keywordMenu(ZaroTab* tab);

    // --- Geometry -------------------------------------------------------------------------------
    // Overhangs the superview by 1 left and right, 23 high, at its top (one
    // more above unless the superview sits in a vertical split).
    static QRect preferredFrame(const QSize& superviewSize, bool inVerticalSplit);
    struct SiblingFrame {
        QRect frame;
        bool isTabView = false;
    };
    // The frames of the bar's siblings: views directly below the bar
    // (overlapping its bottom edge by 1), the tab view below them down to
    // the bottom.
    static QList<QRect> alignedFrames(const QRect& bar, const QList<SiblingFrame>& siblings,
                                      int superviewHeight);
    void setPreferredFrame();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // After a click was dispatched (tag of the segment).
    void segmentClicked(int tag);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    ZaroWindow* zaroWindow() const;
    ZaroTab* currentTab() const;
    void setImageForTag(const QString& name, int tag);
    void setEnabledForTag(bool enabled, int tag);
    int segmentAt(const QPoint& point) const;

    NavigationBarCell _navigationBarCell;
    QList<Segment> _segments;
    double _fixedWidth = 2;
    bool _isEmpty = false;
    bool _everSetUp = false;
    int _pressed = -1;
    QPointer<ZaroWebView> _webView;
};
