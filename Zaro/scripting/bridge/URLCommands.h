#pragma once
// URLs handed to the program: item links ("x-zaro-item://<UUID>") open
// their record, address-card links ("Addrelle:<mail>") would open the
// person's card, and command URLs ("x-zaro://<command>?<key>=<value>&...")
// create records. Any web page can send a command URL, so:
// - commands that only create a record from what the URL carries run
//   (createBookmark of an http or https location, or of a scheme the user
//   allows; createHTML, createText, and createWebArchive/createPDF of an
//   http or https page); a bookmark of any other scheme (javascript:,
//   file:, ...) is refused, here and over the session bus;
// - a capture of a local file (a "file:" location) asks the user first, with
//   the URL shown; a capture of any other scheme is refused;
// - nothing a URL carries is run as code, and unknown commands are refused;
// - every check is made before the user is asked for a destination, so no
//   one chooses a group for a URL that then fails.
// Main thread only.

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

class URLCommands {
public:
    static inline const QString kItemScheme = QStringLiteral("x-zaro-item");
    static inline const QString kAddressScheme = QStringLiteral("Addrelle");
    static inline const QString kCommandScheme = QStringLiteral("x-zaro");
    static constexpr int kDefaultWidth = 1024;

    enum class Policy { Run, Ask, Refuse };

    // YES when the URL was handled. startup: replayed from the start-up
    // queue (handled the same way).
    bool handleURL(const QString& url, bool startup = false);
    // A URL as the desktop or a later launch delivers it: a URL that is not
    // handled beeps once, except when it is replayed from the start-up queue.
    bool handleDeliveredURL(const QString& url, bool startup);

    // The policy for a command and its (re-escaped) location.
    static Policy policyForCommand(const QString& command, const QString& location);
    // The user default naming further schemes (a list, or one text of names
    // separated by commas or blanks) that bookmarks from outside may have.
    static inline const QString kBookmarkSchemesKey = QStringLiteral("CommandBookmarkSchemes");
    // http, https and the schemes of that setting, in lower case.
    static QStringList allowedBookmarkSchemes();
    // Whether a bookmark made from outside may have that location: its
    // scheme, once formatted as the record stores it, is an allowed one.
    static bool isAllowedBookmarkLocation(const QString& location);
    // The item-link scheme and the UUID of an item link (null: none).
    static QString varnoWikiScheme() { return kItemScheme; }
    static QString varnoWikiID(const QString& url);
    // Percent escapes replaced as UTF-8, else as ISO Latin 1.
    static QString unescapedText(const QString& value);
    // The location unescaped, then escaped again in UTF-8 keeping "#".
    static QString commandLocation(const QString& value);
    static bool truthValue(const QString& value);

private:
    bool handleItemLink(const QString& url);
    bool handleAddressCard(const QString& url);
    bool handleCommand(const QString& url);
};
