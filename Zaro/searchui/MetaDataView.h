#pragma once
// MetaDataView draws one record's metadata block (labels and values) and
// sizes itself to it. DocumentPropertiesPanel is the one shared floating
// panel that edits the document properties of the front window's current
// tab, or shows the single selected record's stored metadata read-only.
//
// The main window is the last active document window: the panel takes its
// focused selection and, when that is the record of its current tab, the
// tab's document properties.

#include "Zaro/record/KRecordServices.h"

#include <QtCore/QPointer>
#include <QtCore/QVariantMap>
#include <QtWidgets/QWidget>

#include <functional>

class KRecord;
class QLineEdit;
class ZaroTab;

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

class DocumentPropertiesPanel : public QWidget {
    Q_OBJECT
public:
    explicit DocumentPropertiesPanel(QWidget* parent = nullptr);
    ~DocumentPropertiesPanel() override;

    static DocumentPropertiesPanel* sharedInstance();
    // Creates and fills the shared panel when there is none, then shows it
    // in front.
    static DocumentPropertiesPanel* orderFrontDocumentPropertiesPanel();
    // The main window: the last active document window unless set (the
    // shell, tests).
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
    QPointer<ZaroTab> _tab;
    QVariantMap _metaData;
    bool m_hasMetaData = false;
    QLineEdit* m_fields[7] = {};
};
