// The record's plain string attributes (title, comment, MIME type; aliases
// and script are with the other setters) and the exact comparisons that
// look-ups and duplicate detection use.

#include "Zaro/record/KRecord.h"

namespace {

// The setters' rule: an absent value clears, an empty one is a value, and
// only a change of code units (or of presence) is a change.
bool storeString(QString& stored, const QString& value)
{
    if (value.isNull()) {
        if (stored.isNull()) return false;
        stored = QString();
        return true;
    }
    if (!stored.isNull() && stored.size() == value.size() && stored == value) return false;
    stored = value;
    return true;
}

bool equalStored(const QString& stored, const QString& string)
{
    if (stored.isNull() || string.isNull()) return false;
    return stored.size() == string.size() && stored == string;
}

} // namespace

bool KRecord::setTitle(const QString& title, QSet<QString>* wikiStrings)
{
    if (title.isEmpty() || titleIsEqualToString(title)) return false;
    if (wikiStrings && !_title.isNull()) wikiStrings->remove(_title);
    _title = title;
    if (wikiStrings) wikiStrings->insert(_title);
    needsSpotlightFlush();
    return true;
}

bool KRecord::setComment(const QString& comment)
{
    if (!storeString(_comment, comment)) return false;
    needsSpotlightFlush();
    return true;
}

bool KRecord::setMIMEType(const QString& mimeType)
{
    if (!storeString(_mimeType, mimeType)) return false;
    needsFlush();
    return true;
}

bool KRecord::titleIsEqualToString(const QString& string) const
{
    return equalStored(_title, string);
}

bool KRecord::commentIsEqualToString(const QString& string) const
{
    return equalStored(_comment, string);
}

bool KRecord::URLIsEqualToString(const QString& string) const
{
    return equalStored(_url, string);
}

bool KRecord::pathIsEqualToString(const QString& string) const
{
    return equalStored(_path, string);
}

bool KRecord::UUIDIsEqualToString(const QString& string) const
{
    return equalStored(_uuid, string);
}

bool KRecord::UUIDIsEqualToString(const QString& string, quint32 crc) const
{
    return _uuidCRC == crc && equalStored(_uuid, string);
}

bool KRecord::fieldWithNetID(quint32 netID, kernel::Node* field, const QString& string)
{
    if (fieldWithNetID(netID) != field) return false;
    switch (netID) {
    case 1:
        return titleIsEqualToString(string);
    case 2:
        return URLIsEqualToString(string);
    case 3:
        return pathIsEqualToString(string);
    case 5:
        return commentIsEqualToString(string);
    default:
        return true;
    }
}
