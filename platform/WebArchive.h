#pragma once
// Web archives: a saved page as a property list (binary, as the platform
// writes it, or XML). The layout:
//
//   WebMainResource      dictionary, a resource (required)
//   WebSubresources      array of resources (optional)
//   WebSubframeArchives  array of archives, the same layout (optional)
//
// A resource is a dictionary of WebResourceData (data), WebResourceURL,
// WebResourceMIMEType (required), WebResourceTextEncodingName,
// WebResourceFrameName (strings) and WebResourceResponse (the archived
// response, kept as it is). Keys we do not know are kept and written back.
//
// Reading checks the layout: an archive whose main resource is missing or
// damaged is null (with a log line); a damaged subresource or subframe archive
// is left out (with a log line) and the rest is read. Nesting deeper than a
// bound counts as damage.

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtCore/QVariantMap>

namespace platform {

class WebResource {
public:
    WebResource() = default;
    WebResource(const QByteArray& data, const QString& url, const QString& mimeType,
                const QString& textEncodingName = QString(), const QString& frameName = QString());

    // Null: no URL (a resource always has one).
    bool isNull() const { return m_url.isEmpty(); }

    QByteArray data() const { return m_data; }
    void setData(const QByteArray& data) { m_data = data; }
    QString url() const { return m_url; }
    void setUrl(const QString& url) { m_url = url; }
    QString mimeType() const { return m_mimeType; }
    void setMimeType(const QString& mimeType) { m_mimeType = mimeType; }
    // Null when the archive names none.
    QString textEncodingName() const { return m_textEncodingName; }
    void setTextEncodingName(const QString& name)
    {
        m_textEncodingName = name;
        m_hasTextEncodingName = !name.isNull();
    }
    QString frameName() const { return m_frameName; }
    void setFrameName(const QString& name)
    {
        m_frameName = name;
        m_hasFrameName = !name.isNull();
    }
    // The archived response (opaque bytes or property-list value); invalid when none.
    QVariant response() const { return m_response; }
    void setResponse(const QVariant& response) { m_response = response; }

    // The data as text: decoded by the text encoding name, else by a charset
    // the markup declares, else in defaultEncodingName (ISO Latin 1 when empty).
    QString text(const QString& defaultEncodingName = QString()) const;

    QVariantMap toPropertyList() const;
    // Null (and a log line naming what is wrong) for a damaged dictionary.
    static WebResource fromPropertyList(const QVariant& value);

    friend bool operator==(const WebResource&, const WebResource&) = default;

private:
    QByteArray m_data;
    QString m_url;
    QString m_mimeType;
    QString m_textEncodingName;
    QString m_frameName;
    bool m_hasTextEncodingName = false;
    bool m_hasFrameName = false;
    QVariant m_response;
    QVariantMap m_otherKeys;
};

class WebArchive {
public:
    // Frame archives nested deeper than this are damage.
    static constexpr int kMaxDepth = 64;

    WebArchive() = default;
    explicit WebArchive(const WebResource& mainResource,
                        const QList<WebResource>& subresources = {},
                        const QList<WebArchive>& subframeArchives = {});

    // Null: no main resource.
    bool isNull() const { return m_mainResource.isNull(); }

    WebResource mainResource() const { return m_mainResource; }
    void setMainResource(const WebResource& resource) { m_mainResource = resource; }
    QList<WebResource> subresources() const { return m_subresources; }
    void setSubresources(const QList<WebResource>& resources) { m_subresources = resources; }
    void addSubresource(const WebResource& resource) { m_subresources.append(resource); }
    // Replaces the subresource with the same URL, else adds it.
    void replaceSubresource(const WebResource& resource);
    QList<WebArchive> subframeArchives() const { return m_subframeArchives; }
    void setSubframeArchives(const QList<WebArchive>& archives) { m_subframeArchives = archives; }
    void addSubframeArchive(const WebArchive& archive) { m_subframeArchives.append(archive); }

    // The URL of the main resource.
    QString baseUrl() const { return m_mainResource.url(); }

    // The archive (this one or a frame archive at any depth, depth first) whose
    // main resource has the URL; null when none or for an empty URL.
    WebArchive subArchiveForUrl(const QString& url) const;
    // The main resource, else the first subresource with the URL, else the same
    // search in each frame archive in order; null when none.
    WebResource subresourceForUrl(const QString& url) const;

    // Binary by default, as the platform writes archives; empty for a null archive.
    QByteArray data(bool binary = true) const;
    bool writeToFile(const QString& path, bool binary = true) const;
    QVariantMap toPropertyList() const;

    // Null and a log line for data that is no web archive.
    static WebArchive fromData(const QByteArray& data);
    static WebArchive fromFile(const QString& path);
    static WebArchive fromPropertyList(const QVariant& value);
    // A quick look at the layout (a property list with a main resource).
    static bool isWebArchiveData(const QByteArray& data);
    static bool isWebArchiveFile(const QString& path);

    friend bool operator==(const WebArchive&, const WebArchive&) = default;

private:
    static WebArchive fromPropertyList(const QVariant& value, int depth);

    WebResource m_mainResource;
    QList<WebResource> m_subresources;
    QList<WebArchive> m_subframeArchives;
    QVariantMap m_otherKeys;
};

} // namespace platform
