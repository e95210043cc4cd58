#pragma once
// Helpers of the kernel tests: a record class with a small stored block, a
// net class that keeps its own flush flag the way the program's net does, a
// factory for both, and a brain opener with the program's arguments.

#include "frameworks/kernel/Brain.h"

#include <QtCore/QString>
#include <QtCore/QtEndian>

#include <cstring>
#include <memory>

namespace kerneltest {

// A row that stores a title and a number in its block, like a record.
class TestRecord : public kernel::TreeNode {
public:
    explicit TestRecord(const kernel::NodeInit& init) : kernel::TreeNode(init) {}

    QString title;
    quint32 number = 0;
    int deserialized = 0;

    quint32 serializationSize() override { return isRecord() ? quint32(8 + title.size() * 2) : 0; }
    quint32 serializeTo(uchar* buffer) override
    {
        if (!isRecord()) return 0;
        qToBigEndian(number, buffer);
        qToBigEndian(quint32(title.size()), buffer + 4);
        for (qsizetype i = 0; i < title.size(); ++i)
            qToBigEndian(title[i].unicode(), buffer + 8 + 2 * i);
        return serializationSize();
    }
    quint32 deserializeBytes(const uchar* bytes, quint32 count, kernel::Net*, quint64) override
    {
        ++deserialized;
        if (count < 8) return 0;
        number = qFromBigEndian<quint32>(bytes);
        const quint32 n = qFromBigEndian<quint32>(bytes + 4);
        if (8 + quint64(n) * 2 > count) return 0;
        title.resize(n);
        for (quint32 i = 0; i < n; ++i)
            title[i] = QChar(qFromBigEndian<quint16>(bytes + 8 + 2 * i));
        return 8 + n * 2;
    }
};

// A net with its own flush flag: it writes only when marked, or when the
// kernel says it holds changes.
class TestNet : public kernel::Net {
public:
    explicit TestNet(const kernel::NetInit& init) : kernel::Net(init) {}

    bool marked = false;
    int writes = 0;
    int flushes = 0;
    int reInits = 0;
    int skipped = 0;

    void needsFlush() override { marked = true; }
    void didWrite() override
    {
        marked = false;
        ++writes;
    }
    void didFlush() override
    {
        marked = false;
        ++flushes;
    }
    void reInit() override
    {
        ++reInits;
        marked = false;
        kernel::Net::reInit();
    }
    bool flushContents(bool* wrote) override
    {
        if (!marked && !shouldDeleteBlocks()) {
            ++skipped;
            if (wrote) *wrote = false;
            return true;
        }
        return kernel::Net::flushContents(wrote);
    }
};

class TestFactory : public kernel::NodeFactory {
public:
    kernel::Net* createNet(const kernel::NetInit& init) override { return new TestNet(init); }
    kernel::Node* createContainer(const kernel::NodeInit& init) override
    {
        if (init.net && init.net->index() == 0) return new TestRecord(init);
        return kernel::NodeFactory::createContainer(init);
    }
};

inline TestFactory* factory()
{
    static TestFactory f;
    return &f;
}

// The program's arguments: ten nets "Zaro-<n>.zrMeta", backups in "Backup".
inline kernel::Brain::OpenOptions programOptions()
{
    kernel::Brain::OpenOptions options;
    options.fileName = QStringLiteral("Zaro");
    options.fileExtension = QStringLiteral("zrMeta");
    options.count = 10;
    options.numberOfBackups = 3;
    options.inFolder = QStringLiteral("Backup");
    options.mapping = true;
    options.factory = factory();
    return options;
}

inline std::unique_ptr<kernel::Brain>
openBrain(const QString& path, int* error = nullptr,
          const kernel::Brain::OpenOptions& options = programOptions())
{
    return kernel::Brain::initWithContentsOfDirectory(path, options, error);
}

inline TestRecord* record(kernel::Node* node)
{
    return dynamic_cast<TestRecord*>(node);
}

inline TestNet* testNet(kernel::Brain& brain, int index)
{
    return static_cast<TestNet*>(brain.neuralNetAtIndex(index));
}

// A record row in net 0 with a title, linked to nothing.
inline TestRecord* makeRecord(kernel::Brain& brain, const QString& title)
{
    auto* row = record(brain.neuralNetAtIndex(0)->createRow(QList<kernel::Node*>{}));
    if (row) {
        row->title = title;
        row->needsFlush();
    }
    return row;
}

// A group: a record that owns a fresh table of that name.
inline TestRecord* makeGroup(kernel::Brain& brain, const QString& title,
                             const QString& table = QStringLiteral("Group"))
{
    kernel::Net* net = brain.neuralNetAtIndex(0);
    kernel::Table* t = net->createFreeTableWithName(table);
    auto* row = record(net->createRow(QList<kernel::Node*>{t}));
    if (row) {
        row->title = title;
        row->needsFlush();
    }
    return row;
}

// The first table a row links to (a group's child table).
inline kernel::Table* childTable(kernel::Node* node)
{
    auto* tree = dynamic_cast<kernel::TreeNode*>(node);
    if (!tree) return nullptr;
    for (const kernel::Synapse& s : tree->linkedNodes())
        if (s.neuron()->isTable()) return static_cast<kernel::Table*>(s.neuron());
    return nullptr;
}

} // namespace kerneltest
