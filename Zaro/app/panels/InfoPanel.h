#pragma once
// InfoPanel: the one panel that shows and edits the properties of the
// records selected in the main window: name, URL, path, aliases, comment,
// label, tags, locking and the four exclusion flags (mixed when the
// records differ), kind, size, dates, location, the record's instances and
// duplicates, and on request its document metadata. It follows the
// selection observer; every edit goes through the database's setters (with
// an undo snapshot where it names one) and their commits, so the views
// reload by the usual reload pass.
//
// Records are held by ID and resolved again on every write-back, so one
// deleted meanwhile is simply absent.

#include "Zaro/gui/SelectionObserver.h"

#include <QtCore/QPointer>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QWidget>

#include <functional>

class KBase2;
class KRecord;
class MetaDataView;
class QMimeData;
class QComboBox;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class TaggingField;
namespace platform {
class Pasteboard;
}

// A box that shows the mixed state but never goes there by a click: from
// mixed and from off a click turns it on.
class MixedCheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit MixedCheckBox(const QString& text, QWidget* parent = nullptr);

protected:
    void nextCheckState() override;
};

// The icon: a picture dropped on it (image data or an image file) becomes
// the record's thumbnail while it is editable.
class InfoIconView : public QLabel {
    Q_OBJECT
public:
    explicit InfoIconView(QWidget* parent = nullptr);
    bool isEditable() const { return m_editable; }
    void setEditable(bool editable);
    // What a drop hands over: the picture, or null when there is none.
    static QImage imageOfMimeData(const QMimeData* data);

signals:
    void imageDropped(const QImage& image);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool m_editable = false;
};

class InfoPanel : public QWidget, public SelectionPanel {
    Q_OBJECT
public:
    static constexpr quint32 kNoRecordID = 0x7FFFFFFF;
    static constexpr int kBasicInfoHeight = 110;
    static constexpr int kRightInset = 3;
    static constexpr int kTopInset = 4;
    static constexpr int kIconSize = 32;
    static inline const QString kAutosaveName = QStringLiteral("InfoPanel");
    static inline const QString kHiddenBasicInfoKey = QStringLiteral("InfoPanelHiddenBasicInfo");
    static inline const QString kHiddenAdditionalInfoKey =
        QStringLiteral("InfoPanelHiddenAdditionalInfo");
    static inline const QString kHelpAnchor = QStringLiteral("windows-info.html");

    explicit InfoPanel(QWidget* parent = nullptr);
    ~InfoPanel() override;

    static InfoPanel* sharedInstance();
    static InfoPanel* orderFrontInfoPanel();

    // The main window (the window registry's by default) and its selected
    // records (the delegate's focused selection by default); tests set them.
    static void setMainWindowProvider(std::function<QWidget*()> provider);
    static void setSelectionProvider(std::function<QList<KRecord*>(QWidget* window)> provider);

    // --- Filling and writing back ---------------------------------------------------
    void setInfo();
    void getInfo();
    void updateInfo();
    void invalidate() override;
    void updateForWindow(QWidget*) override { updateInfo(); }
    KRecord* selectedRecord() const;
    bool getSelectedRecords(QList<KRecord*>* records, KBase2** kbase) const;
    KBase2* infoKBase() const;
    quint32 infoID() const { return _infoID; }
    bool generalEnabled() const { return generalEnabled_; }
    bool multipleEnabled() const { return multipleEnabled_; }
    bool commentsEnabled() const { return commentsEnabled_; }

    Q_INVOKABLE void setName(QObject* sender = nullptr);
    Q_INVOKABLE void setAliases(QObject* sender = nullptr);
    Q_INVOKABLE void setURL(QObject* sender = nullptr);
    Q_INVOKABLE void setComments(QObject* sender = nullptr);
    // The label item's tag is the label.
    void setLabel(int label);
    Q_INVOKABLE void setLocked(QObject* sender = nullptr);
    Q_INVOKABLE void setClassify(QObject* sender = nullptr);
    Q_INVOKABLE void setSeeAlso(QObject* sender = nullptr);
    Q_INVOKABLE void setSearch(QObject* sender = nullptr);
    Q_INVOKABLE void setTagging(QObject* sender = nullptr);
    void iconDidChange(const QImage& image);

    // --- Actions ------------------------------------------------------------------------
    Q_INVOKABLE void go(QObject* sender = nullptr);
    Q_INVOKABLE void launchPath(QObject* sender = nullptr);
    // The record the item stands for, revealed with focus.
    void revealParentGroup(KRecord* address);
    Q_INVOKABLE void toggleBasicInformation(QObject* sender = nullptr);
    Q_INVOKABLE void toggleAdditionalInformation(QObject* sender = nullptr);
    void updateAdditionalInformationWithRecord(KRecord* record);
    Q_INVOKABLE void showHelp(QObject* sender = nullptr);
    // A pasteboard the panel owns gets the held records' data when asked.
    void provideDataForType(platform::Pasteboard& pasteboard, const QString& type);
    bool isBasicInformationHidden() const;
    bool isAdditionalInformationShown() const { return _additionalInformation != nullptr; }
    // The smallest height: less the basic section when it is hidden, plus
    // the metadata when it shows.
    QSize minSize() const;
    // The label pop-up's item for a label: item 0 none, 2 to 8 labels 1 to 7.
    static int labelItemIndex(int label);

    // --- Outlets --------------------------------------------------------------------------
    InfoIconView* infoIcon() const { return m_icon; }
    QLabel* infoTitle() const { return m_title; }
    QLineEdit* infoName() const { return m_name; }
    QLabel* infoLocation() const { return m_location; }
    QLabel* infoFileSizeTitle() const { return m_sizeTitle; }
    QLabel* infoFileSize() const { return m_size; }
    QLabel* infoKind() const { return m_kind; }
    QLabel* infoAdded() const { return m_added; }
    QLabel* infoCreated() const { return m_created; }
    QLabel* infoModified() const { return m_modified; }
    QLineEdit* infoURL() const { return m_url; }
    QPushButton* infoGo() const { return m_go; }
    QLineEdit* infoPath() const { return m_path; }
    QPushButton* infoLaunchPath() const { return m_launch; }
    QPlainTextEdit* infoComments() const { return m_comments; }
    QLineEdit* infoAliases() const { return m_aliases; }
    QComboBox* infoLabel() const { return m_label; }
    TaggingField* infoTags() const { return m_tags; }
    QToolButton* infoInstances() const { return m_instances; }
    MixedCheckBox* infoClassify() const { return m_classify; }
    MixedCheckBox* infoSeeAlso() const { return m_seeAlso; }
    MixedCheckBox* infoSearch() const { return m_search; }
    MixedCheckBox* infoLocked() const { return m_locked; }
    MixedCheckBox* infoTagging() const { return m_tagging; }
    QToolButton* infoBasic() const { return m_basic; }
    QWidget* infoBasicView() const { return m_basicView; }
    MetaDataView* additionalInformation() const { return _additionalInformation; }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void fillInstances(KRecord* record);
    void setControlsOfOne(bool enabled);
    void setFlag(MixedCheckBox* box, const QString& undoTitle,
                 bool (KBase2::*setter)(bool, const QList<KRecord*>&));
    void resizeKeepingTop(int deltaHeight);
    void resizeKeepingTop(QRect frame, int deltaHeight);
    void setCommentText(const QString& text, bool placeholder);

    QPointer<QObject> _infoKBase;
    QList<quint32> _infoIDs;
    quint32 _infoID = kNoRecordID;
    QString _infoUrl, _infoPath, _infoName, _infoAliases, _infoComments;
    bool generalEnabled_ = false;
    bool multipleEnabled_ = false;
    bool commentsEnabled_ = false;
    bool m_commentPlaceholder = false;
    bool m_collapseWhenShown = false;
    MetaDataView* _additionalInformation = nullptr;
    QScrollArea* _additionalInfoScrollView = nullptr;

    InfoIconView* m_icon = nullptr;
    QLabel* m_title = nullptr;
    QLineEdit* m_name = nullptr;
    QLabel* m_location = nullptr;
    QLabel* m_sizeTitle = nullptr;
    QLabel* m_size = nullptr;
    QLabel* m_kind = nullptr;
    QLabel* m_added = nullptr;
    QLabel* m_created = nullptr;
    QLabel* m_modified = nullptr;
    QLineEdit* m_url = nullptr;
    QPushButton* m_go = nullptr;
    QLineEdit* m_path = nullptr;
    QPushButton* m_launch = nullptr;
    QPlainTextEdit* m_comments = nullptr;
    QLineEdit* m_aliases = nullptr;
    QComboBox* m_label = nullptr;
    TaggingField* m_tags = nullptr;
    QToolButton* m_instances = nullptr;
    QMenu* m_instancesMenu = nullptr;
    MixedCheckBox* m_classify = nullptr;
    MixedCheckBox* m_seeAlso = nullptr;
    MixedCheckBox* m_search = nullptr;
    MixedCheckBox* m_locked = nullptr;
    MixedCheckBox* m_tagging = nullptr;
    QToolButton* m_basic = nullptr;
    QWidget* m_basicView = nullptr;
    QWidget* m_bottomView = nullptr;
};
