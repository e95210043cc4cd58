#pragma once
// One running Zaro per user: the first program listens on a local socket in
// the user's runtime folder; a later launch hands its arguments (files to
// import, item-link and command URLs) to it and ends. A launch without
// arguments asks the running program to show a window. The socket is the
// user's own: its folder is $XDG_RUNTIME_DIR when that is a folder of the
// user's that nobody else may enter, else "zaro-<uid>" in the temporary
// folder, made so and checked (with neither the door is closed, logged); a
// launch hands nothing to a server that runs as another user, and the
// server accepts only the user.

#include <QtCore/QObject>
#include <QtCore/QStringList>

class QLocalServer;

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // Longest message taken from a later launch.
    static constexpr qint64 kMaximumMessage = 1 << 20;

    // name: the socket's file name in the runtime folder.
    explicit SingleInstance(const QString& name = QStringLiteral("zaro.socket"),
                            QObject* parent = nullptr);
    ~SingleInstance() override;

    // Empty when no private folder can be had.
    QString socketPath() const { return m_path; }
    // The folder the socket goes in, made when needed; empty (why says so)
    // when there is none only this user may enter.
    static QString runtimeFolder(QString* why = nullptr);
    // Hands the arguments to a running program; YES when one took them.
    bool forwardToRunning(const QStringList& arguments, int timeoutMilliseconds = 3000) const;
    // Starts listening; NO (logged) when the socket cannot be made or a
    // copy of the program that still runs listens there already.
    bool listen();
    bool isListening() const;
    // This process listens at this door itself (a hand-over would come back).
    bool isOwnDoor() const;

    // Files made absolute against folder; URLs and options as they are.
    static QStringList resolvedArguments(const QStringList& arguments, const QString& folder);
    static QByteArray encode(const QStringList& arguments);
    // nullopt-like: an empty list with *ok NO for damaged data.
    static QStringList decode(const QByteArray& data, bool* ok);

signals:
    // A later launch: its arguments (empty: just show a window).
    void argumentsReceived(const QStringList& arguments);

private:
    QString m_path;
    QLocalServer* m_server = nullptr;
};
