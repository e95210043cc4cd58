#pragma once
// Helpers of the outline data source and model tests: a drag-and-drop
// layer that records what it was asked, and an outline view over a list of
// items.

#include "Zaro/browser/DragAndDropServices.h"
#include "Zaro/browser/ItemOutlineView.h"
#include "Zaro/browser/OutlineDataSource.h"
#include "platform/Pasteboard.h"

#include <QtCore/QLoggingCategory>

namespace outlinetest {

class FakeDragAndDrop : public DragAndDropServices {
public:
    bool recordsDragged = false;
    QList<KRecord*> dragged;
    unsigned operation = 1; // answered for any target
    QList<KRecord*> operationTargets;
    struct Drop {
        KRecord* target;
        qint32 index;
        bool performing; // the data source's flag while the drop ran
    };
    QList<Drop> drops;
    OutlineDataSource* watched = nullptr;
    platform::Pasteboard* nested = nullptr; // dropped again from inside a drop
    bool nestedAccepted = true;
    QStringList provided;

    QStringList dropTypesForRecords(const QList<KRecord*>& records) override
    {
        return records.isEmpty() ? QStringList() : QStringList{NSStringPboardType};
    }
    void provideDataForType(platform::Pasteboard& pasteboard, const QString& type,
                            const QList<KRecord*>& records) override
    {
        provided << type;
        pasteboard.setString(QString::number(records.size()), type);
    }
    bool containsRecords(platform::Pasteboard&) override { return recordsDragged; }
    QList<KRecord*> droppedRecords(platform::Pasteboard&) override { return dragged; }
    unsigned dragOperation(platform::Pasteboard&, KRecord* target) override
    {
        operationTargets << target;
        return operation;
    }
    bool performDrop(platform::Pasteboard&, KRecord* target, qint32 index) override
    {
        drops << Drop{target, index, watched && watched->isPerformingDrop()};
        if (watched && nested)
            nestedAccepted = watched->acceptDrop(*nested, OutlineDataSource::DropTarget{});
        return true;
    }
};

// Installs the fake for the scope.
struct InstalledDragAndDrop {
    FakeDragAndDrop fake;
    InstalledDragAndDrop() { DragAndDropServices::setShared(&fake); }
    ~InstalledDragAndDrop() { DragAndDropServices::setShared(nullptr); }
};

class ListOutlineView : public ItemOutlineView {
public:
    QList<GenericManagerItem*> rows;
    qsizetype numberOfRows() const override { return rows.size(); }
    GenericManagerItem* itemAtRow(qsizetype row) const override
    {
        return row >= 0 && row < rows.size() ? rows.at(row) : nullptr;
    }
    bool isItemExpanded(const GenericManagerItem*) const override { return false; }
    void expandItem(GenericManagerItem*) override {}
    void selectRow(qsizetype, bool) override {}
};

// Collects what the model tester reports while it lives.
class ModelTesterMessages {
public:
    ModelTesterMessages()
    {
        messages().clear();
        m_previous = qInstallMessageHandler(&handler);
    }
    ~ModelTesterMessages() { qInstallMessageHandler(m_previous); }
    static QStringList& messages()
    {
        static QStringList list;
        return list;
    }

private:
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        if (type != QtDebugMsg && context.category &&
            QByteArray(context.category).startsWith("qt.modeltest"))
            messages() << text;
    }
    QtMessageHandler m_previous = nullptr;
};

} // namespace outlinetest
