#pragma once
// MetaDataView draws one record's metadata block (labels and values) and
// sizes itself to it. DocumentPropertiesPanel is the one shared floating
// panel that edits the document properties of the front window's current
// tab, or shows the single selected record's stored metadata read-only.
//
// The windows reach the panel through two small interfaces below (the
// document windows and their tabs are built elsewhere): the selection of the
// main window, and the tab that shows a document with editable metadata.

#include "Zaro/record/KRecordServices.h"

#include <QtCore/QPointer>
#include <QtCore/QVariantMap>
#include <QtWidgets/QWidget>

#include <functional>

class KRecord;
class QLineEdit;

class MetaDataView : public QWidget {
    Q_OBJECT
public:
    explicit MetaDataView(QWidget* parent = nullptr);

    static constexpr int kInset = 80;
    static constexpr double kX = 8.0;

    KRecord* record() const;
    void setRecord(KRecord* record);
    // The new size: the record's metadata height (or the placeholder pair's
    // plus 16.0) at the view's width; the top edge stays where it was.
    QSize sizeToFit();

    static const KRecordTextAttributes& labelAttributes();
    static const KRecordTextAttributes& valueAttributes();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    quint32 m_kbaseID = 0;
    quint32 m_recordID = 0;
    bool m_hasRecord = false;
};

// The tab of a document window as the panel sees it.
class DocumentPropertiesTab {
public:
    virtual ~DocumentPropertiesTab();
    virtual KRecord* record() const = 0;
    virtual bool hasDocumentMetaData() const = 0;
    virtual bool isEditable() const = 0;
    virtual bool hasTextView() const = 0;
    virtual QVariantMap documentMetaData() const = 0;
    virtual void setDocumentMetaData(const QVariantMap& metaData) = 0;
};

// The main window as the panel sees it (KBaseWindow's focused selection,
// and the document window's current tab).
class DocumentPropertiesWindow {
public:
    virtual ~DocumentPropertiesWindow();
    virtual QList<KRecord*> selectedFocusedRecords() const = 0;
    // The current tab when the window is a document window, else null.
    virtual DocumentPropertiesTab* currentZaroTab() const { return nullptr; }
};

class DocumentPropertiesPanel : public QWidget {
    Q_OBJECT
public:
    explicit DocumentPropertiesPanel(QWidget* parent = nullptr);
    ~DocumentPropertiesPanel() override;

    static DocumentPropertiesPanel* sharedInstance();
    // Creates and fills the shared panel when there is none, then shows it
    // in front.
    static DocumentPropertiesPanel* orderFrontDocumentPropertiesPanel();
    // The main window: the application's active window unless set (tests,
    // and the shell when the panel itself is active).
    static void setMainWindowProvider(std::function<QWidget*()> provider);

    void setProperties();
    void getProperties();
    void updateProperties();
    void setMetaData(const QVariantMap& metaData);
    QVariantMap metaData() const;
    void setEnabled(bool enabled, bool all);
    bool enabled() const { return _enabled; }
    bool isChanged() const { return _changed; }
    void invalidate();

    QLineEdit* propAuthor() const { return m_fields[0]; }
    QLineEdit* propCompany() const { return m_fields[1]; }
    QLineEdit* propCopyright() const { return m_fields[2]; }
    QLineEdit* propKeywords() const { return m_fields[3]; }
    QLineEdit* propTitle() const { return m_fields[4]; }
    QLineEdit* propSubject() const { return m_fields[5]; }
    QLineEdit* propComment() const { return m_fields[6]; }
    // The key of each field, in outlet order.
    static const QStringList& fieldKeys();

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void setFieldEnabled(QLineEdit* field, bool enabled);

    bool _changed = false;
    bool _enabled = false;
    DocumentPropertiesTab* _tab = nullptr;
    QPointer<QWidget> m_tabWindow; // the window the tab belongs to
    QVariantMap _metaData;
    bool m_hasMetaData = false;
    QLineEdit* m_fields[7] = {};
};
