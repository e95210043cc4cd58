#include "platform/WebArchive.h"

#include "platform/Log.h"
#include "platform/PropertyList.h"
#include "platform/RtfCodePages.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

namespace platform {

namespace {

const QString kMainResourceKey = QStringLiteral("WebMainResource");
const QString kSubresourcesKey = QStringLiteral("WebSubresources");
const QString kSubframeArchivesKey = QStringLiteral("WebSubframeArchives");
const QString kDataKey = QStringLiteral("WebResourceData");
const QString kUrlKey = QStringLiteral("WebResourceURL");
const QString kMimeTypeKey = QStringLiteral("WebResourceMIMEType");
const QString kTextEncodingKey = QStringLiteral("WebResourceTextEncodingName");
const QString kFrameNameKey = QStringLiteral("WebResourceFrameName");
const QString kResponseKey = QStringLiteral("WebResourceResponse");

bool isString(const QVariant& v)
{
    return v.typeId() == QMetaType::QString;
}

} // namespace

WebResource::WebResource(const QByteArray& data, const QString& url, const QString& mimeType,
                         const QString& textEncodingName, const QString& frameName)
    : m_data(data), m_url(url), m_mimeType(mimeType)
{
    setTextEncodingName(textEncodingName);
    setFrameName(frameName);
}

QString WebResource::text(const QString& defaultEncodingName) const
{
    bool ok = false;
    QString s;
    if (!m_textEncodingName.isEmpty()) {
        s = decodeTextWithCharset(m_data, m_textEncodingName, &ok);
        if (ok) return s;
    }
    const QString declared = declaredCharset(m_data);
    if (!declared.isEmpty()) {
        s = decodeTextWithCharset(m_data, declared, &ok);
        if (ok) return s;
    }
    if (!defaultEncodingName.isEmpty()) {
        s = decodeTextWithCharset(m_data, defaultEncodingName, &ok);
        if (ok) return s;
    }
    return QString::fromLatin1(m_data);
}

QVariantMap WebResource::toPropertyList() const
{
    QVariantMap m = m_otherKeys;
    m.insert(kDataKey, m_data);
    m.insert(kUrlKey, m_url);
    m.insert(kMimeTypeKey, m_mimeType);
    if (m_hasTextEncodingName) m.insert(kTextEncodingKey, m_textEncodingName);
    if (m_hasFrameName) m.insert(kFrameNameKey, m_frameName);
    if (m_response.isValid()) m.insert(kResponseKey, m_response);
    return m;
}

WebResource WebResource::fromPropertyList(const QVariant& value)
{
    if (value.typeId() != QMetaType::QVariantMap) {
        platform::log(QStringLiteral("Web archive: a resource is no dictionary"));
        return WebResource();
    }
    const QVariantMap m = value.toMap();
    const QVariant data = m.value(kDataKey);
    const QVariant url = m.value(kUrlKey);
    const QVariant mime = m.value(kMimeTypeKey);
    if (data.typeId() != QMetaType::QByteArray || !isString(url) || url.toString().isEmpty() ||
        !isString(mime)) {
        platform::log(QStringLiteral("Web archive: a resource lacks its data, URL or MIME type"));
        return WebResource();
    }
    WebResource r(data.toByteArray(), url.toString(), mime.toString());
    const QVariant encoding = m.value(kTextEncodingKey);
    if (isString(encoding)) {
        r.m_textEncodingName = encoding.toString();
        r.m_hasTextEncodingName = true;
    }
    const QVariant frame = m.value(kFrameNameKey);
    if (isString(frame)) {
        r.m_frameName = frame.toString();
        r.m_hasFrameName = true;
    }
    r.m_response = m.value(kResponseKey);
    r.m_otherKeys = m;
    for (const QString& key :
         {kDataKey, kUrlKey, kMimeTypeKey, kTextEncodingKey, kFrameNameKey, kResponseKey})
        r.m_otherKeys.remove(key);
    return r;
}

WebArchive::WebArchive(const WebResource& mainResource, const QList<WebResource>& subresources,
                       const QList<WebArchive>& subframeArchives)
    : m_mainResource(mainResource), m_subresources(subresources),
      m_subframeArchives(subframeArchives)
{
}

void WebArchive::replaceSubresource(const WebResource& resource)
{
    for (WebResource& r : m_subresources) {
        if (r.url() == resource.url()) {
            r = resource;
            return;
        }
    }
    m_subresources.append(resource);
}

WebArchive WebArchive::subArchiveForUrl(const QString& url) const
{
    if (url.isEmpty() || isNull()) return WebArchive();
    if (m_mainResource.url() == url) return *this;
    for (const WebArchive& frame : m_subframeArchives) {
        WebArchive found = frame.subArchiveForUrl(url);
        if (!found.isNull()) return found;
    }
    return WebArchive();
}

WebResource WebArchive::subresourceForUrl(const QString& url) const
{
    if (url.isEmpty() || isNull()) return WebResource();
    if (m_mainResource.url() == url) return m_mainResource;
    for (const WebResource& r : m_subresources)
        if (r.url() == url) return r;
    for (const WebArchive& frame : m_subframeArchives) {
        WebResource found = frame.subresourceForUrl(url);
        if (!found.isNull()) return found;
    }
    return WebResource();
}

QVariantMap WebArchive::toPropertyList() const
{
    QVariantMap m = m_otherKeys;
    m.insert(kMainResourceKey, m_mainResource.toPropertyList());
    if (!m_subresources.isEmpty()) {
        QVariantList list;
        for (const WebResource& r : m_subresources)
            list.append(r.toPropertyList());
        m.insert(kSubresourcesKey, list);
    }
    if (!m_subframeArchives.isEmpty()) {
        QVariantList list;
        for (const WebArchive& a : m_subframeArchives)
            list.append(a.toPropertyList());
        m.insert(kSubframeArchivesKey, list);
    }
    return m;
}

QByteArray WebArchive::data(bool binary) const
{
    if (isNull()) {
        platform::log(QStringLiteral("Web archive: an archive without main resource has no data"));
        return QByteArray();
    }
    return PropertyList::write(toPropertyList(),
                               binary ? PropertyList::Format::Binary : PropertyList::Format::Xml);
}

bool WebArchive::writeToFile(const QString& path, bool binary) const
{
    if (isNull()) {
        platform::log(QStringLiteral("Web archive: nothing to write to %1").arg(path));
        return false;
    }
    return PropertyList::writeFile(
        toPropertyList(), path, binary ? PropertyList::Format::Binary : PropertyList::Format::Xml);
}

WebArchive WebArchive::fromPropertyList(const QVariant& value)
{
    return fromPropertyList(value, 0);
}

WebArchive WebArchive::fromPropertyList(const QVariant& value, int depth)
{
    if (depth > kMaxDepth) {
        platform::log(QStringLiteral("Web archive: frames nested deeper than %1").arg(kMaxDepth));
        return WebArchive();
    }
    if (value.typeId() != QMetaType::QVariantMap) {
        platform::log(QStringLiteral("Web archive: the archive is no dictionary"));
        return WebArchive();
    }
    const QVariantMap m = value.toMap();
    if (!m.contains(kMainResourceKey)) {
        platform::log(QStringLiteral("Web archive: the archive has no main resource"));
        return WebArchive();
    }
    WebArchive archive;
    archive.m_mainResource = WebResource::fromPropertyList(m.value(kMainResourceKey));
    if (archive.m_mainResource.isNull()) return WebArchive();
    const QVariant subresources = m.value(kSubresourcesKey);
    if (subresources.isValid() && subresources.typeId() != QMetaType::QVariantList)
        platform::log(QStringLiteral("Web archive: the subresources are no array; left out"));
    const QVariantList subresourceList =
        subresources.typeId() == QMetaType::QVariantList ? subresources.toList() : QVariantList();
    for (const QVariant& v : subresourceList) {
        const WebResource r = WebResource::fromPropertyList(v);
        if (!r.isNull()) archive.m_subresources.append(r);
    }
    const QVariant frames = m.value(kSubframeArchivesKey);
    if (frames.isValid() && frames.typeId() != QMetaType::QVariantList)
        platform::log(QStringLiteral("Web archive: the subframe archives are no array; left out"));
    const QVariantList frameList =
        frames.typeId() == QMetaType::QVariantList ? frames.toList() : QVariantList();
    for (const QVariant& v : frameList) {
        const WebArchive a = fromPropertyList(v, depth + 1);
        if (!a.isNull()) archive.m_subframeArchives.append(a);
    }
    archive.m_otherKeys = m;
    for (const QString& key : {kMainResourceKey, kSubresourcesKey, kSubframeArchivesKey})
        archive.m_otherKeys.remove(key);
    return archive;
}

WebArchive WebArchive::fromData(const QByteArray& data)
{
    if (data.isEmpty()) {
        platform::log(QStringLiteral("Web archive: no data"));
        return WebArchive();
    }
    const QVariant plist = PropertyList::read(data);
    if (!plist.isValid()) {
        platform::log(QStringLiteral("Web archive: the data is no property list"));
        return WebArchive();
    }
    return fromPropertyList(plist, 0);
}

WebArchive WebArchive::fromFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        platform::log(
            QStringLiteral("Web archive: cannot read %1: %2").arg(path, file.errorString()));
        return WebArchive();
    }
    const WebArchive archive = fromData(file.readAll());
    if (archive.isNull())
        platform::log(QStringLiteral("Web archive: %1 is no web archive").arg(path));
    return archive;
}

bool WebArchive::isWebArchiveData(const QByteArray& data)
{
    const bool binary = data.startsWith("bplist00");
    const bool xml = !binary && data.left(512).contains("<plist");
    if (!binary && !xml) return false;
    if (xml && !data.contains("WebMainResource")) return false;
    const QVariant plist = PropertyList::read(data);
    return plist.typeId() == QMetaType::QVariantMap &&
           plist.toMap().value(kMainResourceKey).typeId() == QMetaType::QVariantMap;
}

bool WebArchive::isWebArchiveFile(const QString& path)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) return false;
    return isWebArchiveData(file.readAll());
}

} // namespace platform
