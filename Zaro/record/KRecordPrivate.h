#pragma once
// The record's private object (KRecord's `_private`): a smart group's
// conditions or a sheet's column names. The record owns it through a shared
// pointer, so that copying properties can share it the way the record model
// shares any private object that is not a smart group.

#include <QtCore/QByteArray>
#include <QtCore/QStringList>
#include <QtCore/QtGlobal>

#include <memory>

class KRecord;

class KRecordPrivate {
public:
    virtual ~KRecordPrivate();
};

using KRecordPrivatePtr = std::shared_ptr<KRecordPrivate>;

// An array of strings: a sheet's column names, stored in the "KLST" chunk.
class KRecordStringArray final : public KRecordPrivate {
public:
    KRecordStringArray() = default;
    explicit KRecordStringArray(const QStringList& strings) : m_strings(strings) {}

    const QStringList& strings() const { return m_strings; }
    QStringList& strings() { return m_strings; }

private:
    QStringList m_strings;
};

// What a record needs of its smart group (the SmartGroup class of the smart
// group model derives from it): its own binary form, which the record writes
// and reads behind the "SMGR" tag with no length of its own, the icon it names
// for a size, and the move to another database when a record copies it.
class SmartGroupForm : public KRecordPrivate {
public:
    // The exact number of bytes serializeTo() writes.
    virtual quint32 serializationSize() const = 0;
    // Writes the form into buffer (at least serializationSize() bytes) and
    // answers the number of bytes written.
    virtual quint32 serializeTo(uchar* buffer) const = 0;
    // Reads the form from the count bytes at bytes (all that remain of the
    // record's block) and answers how many it used (never more than count).
    virtual quint32 deserializeBytes(const uchar* bytes, quint32 count) = 0;
    // The name of the icon the conditions choose for a size; empty for none.
    virtual QString iconNameForSize(int size) const = 0;
    // Moves the conditions to the database of group (setKBase:group:).
    virtual void setKBaseOfGroup(KRecord* group) = 0;
};

using SmartGroupPtr = std::shared_ptr<SmartGroupForm>;

// A smart group's form read while no smart group model is there to read it:
// its bytes (behind the "SMGR" tag), written back as they came, so that a
// later write keeps the conditions.
class KRecordKeptForm final : public KRecordPrivate {
public:
    explicit KRecordKeptForm(const QByteArray& bytes) : m_bytes(bytes) {}

    const QByteArray& bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
};
