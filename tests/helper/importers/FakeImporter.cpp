// A desktop-search importer for the host's tests. It reports which module ran
// (its own file), the content type and path it was given and the file's text;
// a file whose text holds "null" also gets null values, one holding
// "throw" makes it fail after storing what it had, and one that reads
// "wait:PATH" reads PATH first, as an importer stuck on a file would, and
// one that reads "allocate:N" asks for N MiB (without touching them) and
// reports in "allocated" whether it got them.

#include "keyeddata/importer/MetadataImporter.h"

#include <QtCore/QFile>
#include <QtCore/QVariant>

#include <cstdlib>
#include <dlfcn.h>
#include <stdexcept>

namespace {

struct Instance {
    const MetadataImporterInterface* table;
    quint32 references;
};

qint32 queryInterface(void* self, const char* interfaceID, void** result);
quint32 addRef(void* self)
{
    return ++static_cast<Instance*>(self)->references;
}
quint32 release(void* self)
{
    auto* instance = static_cast<Instance*>(self);
    const quint32 left = --instance->references;
    if (left == 0) delete instance;
    return left;
}

bool importData(void*, QVariantMap* attributes, const QString* contentType, const QString* path)
{
    Dl_info info{};
    ::dladdr(reinterpret_cast<void*>(&importData), &info);
    attributes->insert(QStringLiteral("module"), QString::fromLocal8Bit(info.dli_fname));
    attributes->insert(QStringLiteral("contentType"), *contentType);
    attributes->insert(QStringLiteral("path"), *path);
    QFile file(*path);
    const QByteArray text = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    if (text.startsWith("allocate:")) {
        void* memory = std::malloc(size_t(text.mid(9).trimmed().toLongLong()) << 20);
        attributes->insert(QStringLiteral("allocated"), memory != nullptr);
        std::free(memory);
    }
    if (text.startsWith("wait:")) {
        QFile other(QString::fromLocal8Bit(text.mid(5).trimmed()));
        if (other.open(QIODevice::ReadOnly)) other.readAll();
    }
    if (text.contains("null")) {
        attributes->insert(QStringLiteral("nullValue"), QVariant());
        attributes->insert(QStringLiteral("nullptrValue"), QVariant::fromValue(nullptr));
    }
    if (!text.contains("notext"))
        attributes->insert(QLatin1String(kMDItemTextContent), QString::fromUtf8(text));
    if (text.contains("throw")) throw std::runtime_error("the fake importer failed");
    return true;
}

const MetadataImporterInterface kTable = {nullptr, queryInterface, addRef, release, importData};

qint32 queryInterface(void* self, const char* interfaceID, void** result)
{
    if (qstrcmp(interfaceID, kMetadataImporterInterfaceID) == 0 ||
        qstrcmp(interfaceID, kMetadataImporterUnknownInterfaceID) == 0) {
        addRef(self);
        *result = self;
        return kMetadataImporterOK;
    }
    *result = nullptr;
    return kMetadataImporterNoInterface;
}

} // namespace

extern "C" __attribute__((visibility("default"))) void* FakeImporterFactory(void*,
                                                                            const char* typeID)
{
    if (qstrcmp(typeID, kMetadataImporterTypeID) != 0) return nullptr;
    return new Instance{&kTable, 1};
}

// A factory that makes instances without the importer interface.
extern "C" __attribute__((visibility("default"))) void*
FakeImporterFactoryWithoutInterface(void*, const char* typeID)
{
    static const MetadataImporterInterface table = {
        nullptr,
        [](void*, const char*, void** result) -> qint32 {
            *result = nullptr;
            return kMetadataImporterNoInterface;
        },
        addRef, release, importData};
    if (qstrcmp(typeID, kMetadataImporterTypeID) != 0) return nullptr;
    return new Instance{&table, 1};
}
