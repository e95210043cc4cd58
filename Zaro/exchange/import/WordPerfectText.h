#pragma once
// The text of a WordPerfect document (versions 5 and 6, "\xFFWPC" files):
// the characters of its document area with paragraph ends as line feeds;
// formatting codes are stepped over by their own lengths. Null when the
// file is no such document or cannot be read.

#include <QtCore/QByteArray>
#include <QtCore/QString>

QString wordPerfectText(const QString& path);
QString wordPerfectTextOfData(const QByteArray& data);
