#pragma once
// Component lists: a document cut into runs of text, markup tags and raw
// bytes, in order, before its pieces become atoms of the nets.

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>

namespace kernel {

// Type codes of components.
inline constexpr quint32 kTextComponent = 0;  // a run of text
inline constexpr quint32 kTagComponent = 1;   // a markup tag, or an RTF control word or group
inline constexpr quint32 kOtherTextComponent = 2; // text too; made by nobody here
inline constexpr quint32 kBytesComponent = 3; // raw bytes

class Component {
public:
    quint32 type() const { return m_type; }
    // UTF-16 units of a text or tag, bytes of a bytes component.
    qsizetype length() const { return m_bytes ? m_data.size() : m_string.size(); }
    // The content as text (bytes read one character per byte) or as bytes
    // (text as UTF-8).
    QString string() const { return m_bytes ? QString::fromLatin1(m_data) : m_string; }
    QByteArray data() const { return m_bytes ? m_data : m_string.toUtf8(); }

private:
    friend class ComponentList;
    quint32 m_type = kTextComponent;
    bool m_bytes = false;
    QString m_string;
    QByteArray m_data;
};

// The operations copy what they are given; a null pointer adds nothing.
class ComponentList {
public:
    ComponentList() = default;
    explicit ComponentList(qsizetype capacity) { m_components.reserve(capacity); }

    void addComponentWithCharacters(const char16_t* characters, qsizetype length, quint32 type);
    // The bytes one character per byte, so that they come back unchanged.
    void addComponentWithCString(const char* bytes, qsizetype length, quint32 type);
    void addComponentWithBytes(const char* bytes, qsizetype length);

    qsizetype count() const { return m_components.size(); }
    bool isEmpty() const { return m_components.isEmpty(); }
    const Component& at(qsizetype i) const { return m_components.at(i); }
    QList<Component>::const_iterator begin() const { return m_components.cbegin(); }
    QList<Component>::const_iterator end() const { return m_components.cend(); }

private:
    QList<Component> m_components;
};

} // namespace kernel
