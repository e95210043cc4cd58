// zaro-mdimport: runs the desktop-search importer module on one metadata file and prints the
// attributes it sets as a JSON object. For desktop-search services that call out to a program,
// and for checking a file by hand.
//
//   zaro-mdimport [--type CONTENT-TYPE] [--importer MODULE] FILE
//
// Exit status: 0 when attributes were set, 1 when the importer answered NO, 2 when the module
// cannot be loaded or the arguments are wrong.

#include "keyeddata/importer/MetadataImporter.h"

#include <QtCore/QCommandLineParser>
#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QLibrary>

#include <cstdio>

namespace {

// Dates are converted to UTC before printing, so the output does not depend on the local time
// zone. Types without a case of their own go through QVariant's string conversion: a bool prints
// as the string "true", and a type with no such conversion prints as "".
QJsonValue toJson(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QDateTime:
        return value.toDateTime().toUTC().toString(Qt::ISODateWithMs);
    case QMetaType::QStringList:
        return QJsonArray::fromStringList(value.toStringList());
    case QMetaType::Float:
    case QMetaType::Double:
        return value.toDouble();
    case QMetaType::LongLong:
    case QMetaType::Int:
        return value.toLongLong();
    default:
        return value.toString();
    }
}

// Returns the exit status itself, so main can report and leave in one statement. The calls all
// come before the JSON is written, which leaves stdout empty on failure.
int fail(const QString& message)
{
    std::fprintf(stderr, "zaro-mdimport: %s\n", qPrintable(message));
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Prints the desktop-search attributes of a Zaro metadata file."));
    parser.addHelpOption();
    const QCommandLineOption typeOption(
        QStringLiteral("type"), QStringLiteral("The file's content type."),
        QStringLiteral("content-type"), QStringLiteral("kelvaro.metadata.zaro"));
    // The default is resolved against the program's own folder, not the current directory. That
    // needs the application object, so this must stay below its construction.
    const QCommandLineOption importerOption(
        QStringLiteral("importer"), QStringLiteral("The importer module to load."),
        QStringLiteral("module"),
        QDir::cleanPath(QDir(QCoreApplication::applicationDirPath())
                            .filePath(QStringLiteral(ZARO_MDIMPORTER_PATH))));
    parser.addOption(typeOption);
    parser.addOption(importerOption);
    parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("The metadata file."));
    parser.process(app);
    if (parser.positionalArguments().size() != 1)
        return fail(QStringLiteral("expected one metadata file"));

    QLibrary module(parser.value(importerOption));
    if (!module.load()) return fail(module.errorString());
    auto factory = reinterpret_cast<MetadataImporterPluginFactoryFunction>(
        module.resolve("MetadataImporterPluginFactory"));
    if (!factory) return fail(QStringLiteral("the module exports no importer factory"));
    void* instance = factory(nullptr, kMetadataImporterTypeID);
    if (!instance) return fail(QStringLiteral("the factory made no importer"));
    // The instance begins with a pointer to its function table, so one pointer read through it
    // gives the table used for the calls below.
    auto* table = *static_cast<const MetadataImporterInterface* const*>(instance);
    void* importer = nullptr;
    if (table->QueryInterface(instance, kMetadataImporterInterfaceID, &importer) !=
            kMetadataImporterOK ||
        !importer) {
        table->Release(instance);
        return fail(QStringLiteral("the importer does not answer the importer interface"));
    }

    QVariantMap attributes;
    const QString contentType = parser.value(typeOption);
    const QString path = parser.positionalArguments().first();
    const bool imported = table->ImporterImportData(importer, &attributes, &contentType, &path);
    // Two references are held here, one from the factory and one from QueryInterface, and each is
    // given back. The attributes belong to main, so they can still be read afterwards.
    table->Release(importer);
    table->Release(instance);

    // Printed even when the importer answered NO, as {} if nothing was set; the exit status alone
    // tells the two apart.
    QJsonObject json;
    for (auto it = attributes.cbegin(); it != attributes.cend(); ++it)
        json.insert(it.key(), toJson(it.value()));
    std::fputs(QJsonDocument(json).toJson(QJsonDocument::Indented).constData(), stdout);
    return imported ? 0 : 1;
}
