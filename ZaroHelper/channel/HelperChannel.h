#pragma once
// What both ends of a helper connection share: the frames on the socket, the
// messages inside them, the peer's credentials and the private folder the
// socket lives in.
//
// A frame is a 4-byte big-endian length and that many bytes of one CBOR
// value (HelperValue.h). The messages, each one frame and a dictionary:
//   client hello    {"token": data}        the first frame of a connection
//   server welcome  {"welcome": true}      the token and the peer were accepted
//   request         {"operation": text, "arguments": array, "id": integer}
//   reply           {"result": value, "id": integer} or
//                   {"exception": {"name": text, "reason": text}, "id": integer}
//   notification    {"notification": text, "object": value}   pushed by the
//                   server at any time, between replies; it has no id
// A reply carries the id of its request (none for a request too damaged to
// have one), so that a reply is never taken for another request's. A refused
// client gets no welcome: the server closes the connection.

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtCore/QVariantList>

#include <sys/types.h>

class QLocalSocket;

namespace helper {

// Frames longer than this are damage (rich text with pictures and PDF data
// can be large, but not this large); a reply is bounded further by what its
// operation can answer.
inline constexpr qint64 kMaxFrameSize = qint64(1) << 30;
// The hello and the welcome are small: until the token is shown, a longer
// frame is damage, refused before it is read.
inline constexpr qint64 kMaxHelloFrameSize = 1024;
// A frame's value may cost this many times its length once decoded
// (HelperValue.h); more is damage.
inline constexpr qint64 kDecodedSizeFactor = 4;
// The decoded size a request frame of this length may have: its values are
// few and mostly text and data, so a little over their bytes.
inline constexpr qint64 decodedRequestBound(qint64 frameSize)
{
    return kDecodedSizeFactor * frameSize + 65536;
}
// The longest socket path the system takes (sun_path, less its terminator).
inline constexpr int kMaxSocketPathLength = 107;

inline constexpr char kTokenKey[] = "token";
inline constexpr char kWelcomeKey[] = "welcome";
inline constexpr char kOperationKey[] = "operation";
inline constexpr char kArgumentsKey[] = "arguments";
inline constexpr char kRequestIdKey[] = "id";
inline constexpr char kResultKey[] = "result";
inline constexpr char kExceptionKey[] = "exception";
inline constexpr char kExceptionNameKey[] = "name";
inline constexpr char kExceptionReasonKey[] = "reason";
inline constexpr char kNotificationKey[] = "notification";
inline constexpr char kNotificationObjectKey[] = "object";

// The line a helper writes on its standard output once it serves.
inline constexpr char kReadyLine[] = "ready";

// The frame of bytes: length and bytes.
QByteArray frame(const QByteArray& payload);

// Collects bytes and hands out whole frames.
class FrameReader {
public:
    void append(const QByteArray& bytes) { m_buffer += bytes; }
    // True and *payload when a whole frame is there; false when more bytes
    // are needed or the stream is damaged (see isDamaged()). A frame longer
    // than the largest size is damage as soon as its length is there.
    bool next(QByteArray* payload);
    bool isDamaged() const { return m_damaged; }
    // What is wrong with a damaged stream.
    QString damage() const { return m_damage; }
    qint64 pending() const { return m_buffer.size(); }
    void setMaxFrameSize(qint64 bytes) { m_maxFrameSize = bytes; }
    qint64 maxFrameSize() const { return m_maxFrameSize; }

private:
    QByteArray m_buffer;
    qint64 m_maxFrameSize = kMaxFrameSize;
    bool m_damaged = false;
    QString m_damage;
};

// The credentials of the process at the other end of a connected local
// socket (SO_PEERCRED); false when the system cannot tell.
struct PeerCredentials {
    pid_t pid = 0;
    uid_t uid = uid_t(-1);
    gid_t gid = gid_t(-1);
};
bool peerCredentials(qintptr socketDescriptor, PeerCredentials* credentials);

// A fresh random token (32 bytes from the system's generator).
QByteArray randomToken();
// Compares in time that does not depend on where the first difference is.
bool tokensEqual(const QByteArray& a, const QByteArray& b);

// True when path is a folder of ours (owned by this user, not a link) that no
// one else may enter or change (no group or other permissions); reason says
// what is wrong otherwise.
bool isPrivateFolder(const QString& path, QString* reason = nullptr);
// The folder for this user's helper sockets: $XDG_RUNTIME_DIR when it is a
// private folder, else a private folder made for this process below the
// temporary folder ("zaro-helper-PID-XXXXXX", removed when the process ends;
// those of processes that are gone are removed when the next one is made).
// Empty (and a log line) when neither can be had.
QString runtimeDirectory();

// Writes all of bytes to socket, waiting at most msecs (negative: no limit).
bool writeAll(QLocalSocket* socket, const QByteArray& bytes, int msecs);

// Message helpers; an id below 0 is left out.
QByteArray requestMessage(const QString& operation, const QVariantList& arguments, qint64 id = -1);
QByteArray resultMessage(const QVariant& result, QString* error = nullptr, qint64 id = -1);
QByteArray exceptionMessage(const QString& name, const QString& reason, qint64 id = -1);
QByteArray notificationMessage(const QString& name, const QVariant& object);

} // namespace helper
