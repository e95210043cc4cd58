#pragma once
// The settings keys of windows and views, and the typed values they store.
//
// Per-window keys are "<autosave name>-<name>" exactly (keyForView); the
// settings file escapes "/" and "\" in keys, so a name never makes a group.
// Qt's own blobs live under keys of their own beside the program's value:
// "<key>/HeaderState" (column layout), "<key>/Geometry" (window frame),
// "<key>/ExpandedItems" (an outline's expanded items), never under <key>.
//
// Values: rectangles and sizes are written as the texts "{{x, y}, {w, h}}"
// and "{w, h}"; colours as "#aarrggbb"; string arrays as arrays.

#include "platform/UserDefaults.h"

#include <QtCore/QRectF>
#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QColor>

#include <optional>

namespace platform {

// "%@-%@": the view key (a window's frame autosave name) and the name.
QString keyForView(const QString& viewKey, const QString& name);
QString headerStateKey(const QString& key);
QString geometryKey(const QString& key);
QString expandedItemsKey(const QString& key);

QString stringFromRect(const QRectF& rect);
QString stringFromSize(const QSizeF& size);
// Null (invalid) for a text that is no rectangle or size.
std::optional<QRectF> rectFromString(const QString& text);
std::optional<QSizeF> sizeFromString(const QString& text);

// Typed values in the user defaults (the shared ones when none are given).
QColor colorForKey(const QString& key, const QColor& def = QColor(),
                   const UserDefaults* defaults = nullptr);
bool setColor(const QColor& color, const QString& key, UserDefaults* defaults = nullptr);
QRectF rectForKey(const QString& key, const QRectF& def = QRectF(),
                  const UserDefaults* defaults = nullptr);
bool setRect(const QRectF& rect, const QString& key, UserDefaults* defaults = nullptr);
QSizeF sizeForKey(const QString& key, const QSizeF& def = QSizeF(),
                  const UserDefaults* defaults = nullptr);
bool setSize(const QSizeF& size, const QString& key, UserDefaults* defaults = nullptr);
// The strings of the array under the key (other elements skipped); def when
// the key holds no array.
QStringList stringArrayForKey(const QString& key, const QStringList& def = QStringList(),
                              const UserDefaults* defaults = nullptr);
bool setStringArray(const QStringList& strings, const QString& key,
                    UserDefaults* defaults = nullptr);

} // namespace platform
