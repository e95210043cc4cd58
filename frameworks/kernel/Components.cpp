/*
 * Appends pieces in call order, each built fully before it is moved in; a negative length adds
 * nothing, but a valid pointer with length zero adds an empty component.
 */
#include "frameworks/kernel/Components.h"

namespace kernel {

void ComponentList::addComponentWithCharacters(const char16_t* characters, qsizetype length,
                                               quint32 type)
{
    if (!characters || length < 0) return;
    Component c;
    c.m_type = type;
    c.m_string = QString(reinterpret_cast<const QChar*>(characters), length);
    m_components.append(std::move(c));
}

void ComponentList::addComponentWithCString(const char* bytes, qsizetype length, quint32 type)
{
    if (!bytes || length < 0) return;
    Component c;
    c.m_type = type;
    c.m_string = QString::fromLatin1(bytes, length);
    m_components.append(std::move(c));
}

void ComponentList::addComponentWithBytes(const char* bytes, qsizetype length)
{
    if (!bytes || length < 0) return;
    Component c;
    c.m_type = kBytesComponent;
    // length(), string() and data() pick the payload by this flag; unset, they would read the
    // empty m_string.
    c.m_bytes = true;
    c.m_data = QByteArray(bytes, length);
    m_components.append(std::move(c));
}

} // namespace kernel
