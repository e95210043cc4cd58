/*
 * Stamps a capture request with the time it was made and derives names for what it holds from the
 * fields that are filled, the caller's title first.
 */
#include "Zaro/exchange/capture/Pboard.h"

#include "Classes/urls/URL.h"
#include "Classes/urls/URLComponents.h"
#include "Zaro/exchange/capture/CaptureServices.h"
#include "platform/DelayedPerform.h"

Pboard::Pboard()
    : Date(QDateTime::currentDateTimeUtc()),
      _madeAt(platform::DelayedPerform::shared().clock()->now())
{
}

QString Pboard::FileName() const
{
    if (!Title.isEmpty()) return Title;
    if (Files.size() == 1) return Files.first();
    return QString();
}

QString Pboard::URLNameForURL(const QString& url, const QString& stringURL) const
{
    if (!Title.isEmpty()) return Title;
    if (!URLName.isEmpty()) return URLName;
    const varno::URLValue value = varno::URLValue::URLWithString(url);
    if (!value.host().isEmpty()) return varno::absoluteStringWithHostAndPath(value);
    return stringURL;
}

QString Pboard::URLNameOfURL() const
{
    const varno::URLValue value = varno::URLValue::URLWithString(URL);
    return URLNameForURL(URL, value.isFileURL() ? value.path() : URL);
}

void Pboard::performFeedback() const
{
    if (Feedback) CaptureServices::shared().requestUserAttention(10);
}
