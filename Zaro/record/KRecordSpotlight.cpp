// What a record contributes to its desktop-search metadata file.
#include "Zaro/record/KRecord.h"

#include "frameworks/kernel/Node.h"
#include "keyeddata/MetaDataFile.h"

// Chooses which records export desktop-search metadata and writes a record's values into a keyed
// buffer; groups, smart groups, feeds and indexed records are left out.
bool KRecord::shouldExportMetaData() const
{
    switch (contentType()) {
    case GroupType:
    case SmartGroupType:
    case FeedType:
        return false;
    default:
        return !indexed();
    }
}

// Fills the caller's buffer in place and does not consult shouldExportMetaData, so that decision
// stays with the caller. A record without a text field simply contributes no text entry.
void KRecord::addMetaDataToKeyedData(QByteArray& data)
{
    using namespace keyeddata;
    addString(data, title(), kMetaDataTitleKey);
    addString(data, aliases(), kMetaDataAliasesKey);
    addString(data, stringURL(), kMetaDataURLKey);
    addString(data, comment(), kMetaDataCommentKey);
    addAsciiString(data, UUID(), kMetaDataUUIDKey);
    addString(data, internalKind(), kMetaDataKindKey);
    addTimeIntervalSinceReferenceDate(data, creation(), kMetaDataCreationKey);
    addTimeIntervalSinceReferenceDate(data, modification(), kMetaDataModificationKey);
    // The words of the text, as the search knows them.
    if (kernel::Node* text = textField())
        addString(data, text->copyOfStringOfChildsWithUserFlags(0x4000, QStringLiteral(" ")), kMetaDataTextKey);
    addStrings(data, metaDataEntries(), kMetaDataPairsKey);
}
