#include "SingleInstanceSocket.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

// The socket is the system's own, with the event loop's notifiers: Qt Network's local socket did
// the same with its library and the libraries that library needs (Kerberos, a proxy resolver),
// 2.2 MB of memory and 3 ms of every start without a session bus, for two short lines.

namespace {

const QByteArray reopenRequest = QByteArrayLiteral("reopen\n");
const QByteArray reopenAnswer = QByteArrayLiteral("ok\n");
constexpr qsizetype longestLine = 64;

// A plain name goes in the temporary folder, as Qt's local sockets place it.
QByteArray socketPath(const QString& name) {
    return QFile::encodeName(QDir::isAbsolutePath(name) ? name : QDir::tempPath() + QLatin1Char('/') + name);
}

std::optional<sockaddr_un> addressOf(const QByteArray& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.isEmpty() || path.size() >= qsizetype(sizeof address.sun_path))
        return std::nullopt;
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    return address;
}

// Kept from the programs this one starts, never waited on, and never a reason to end this program
// when the other side has gone.
int prepared(int fd) {
    if (fd < 0)
        return fd;
    (void)::fcntl(fd, F_SETFD, FD_CLOEXEC);
    (void)::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
#ifdef SO_NOSIGPIPE
    const int on = 1;
    (void)::setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &on, sizeof on);
#endif
    return fd;
}

int streamSocket() {
    return prepared(::socket(AF_UNIX, SOCK_STREAM, 0));
}

#ifdef MSG_NOSIGNAL
constexpr int sendFlags = MSG_NOSIGNAL;
#else
constexpr int sendFlags = 0;
#endif

bool sendAll(int fd, const QByteArray& bytes) {
    return ::send(fd, bytes.constData(), std::size_t(bytes.size()), sendFlags) == bytes.size();
}

// Reads what the socket holds into `line`: false while more of the line is to come, true once it
// is whole, too long, or the other side is done.
bool lineRead(int fd, QByteArray& line) {
    char buffer[longestLine];
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && (errno == EINTR || errno == EAGAIN))
        return false;
    if (got > 0)
        line.append(buffer, got);
    return got <= 0 || line.contains('\n') || line.size() >= longestLine;
}

// One request from a later copy: a line, answered and hung up.
class Request final : public QObject {
public:
    Request(int fd, std::function<void()> onReopen, QObject* parent)
        : QObject(parent)
        , m_fd(fd)
        , m_onReopen(std::move(onReopen))
        , m_readable(fd, QSocketNotifier::Read, this) {
        connect(&m_readable, &QSocketNotifier::activated, this, &Request::read);
    }
    ~Request() override { ::close(m_fd); }
    Request(const Request&) = delete;
    Request& operator=(const Request&) = delete;

private:
    void read() {
        if (!lineRead(m_fd, m_line))
            return;
        m_readable.setEnabled(false);
        if (m_line == reopenRequest) {
            // A few bytes into an empty socket buffer: written at once.
            (void)sendAll(m_fd, reopenAnswer);
            m_onReopen();
        }
        deleteLater();
    }

    int m_fd;
    std::function<void()> m_onReopen;
    QSocketNotifier m_readable;
    QByteArray m_line;
};

class LocalSocketInstance final : public SingleInstanceSocket {
public:
    LocalSocketInstance(QString name, std::function<void()> onReopen)
        : m_path(socketPath(name))
        , m_onReopen(std::move(onReopen)) {}
    ~LocalSocketInstance() override { close(); }
    LocalSocketInstance(const LocalSocketInstance&) = delete;
    LocalSocketInstance& operator=(const LocalSocketInstance&) = delete;

    Answer ask(int timeoutMs) override {
        const auto address = addressOf(m_path);
        const int fd = streamSocket();
        if (!address || fd < 0) {
            if (fd >= 0)
                ::close(fd);
            return Answer::nobody;
        }
        const Answer answer = askOn(fd, *address, timeoutMs);
        ::close(fd);
        return answer;
    }

    bool listen() override {
        close();
        const auto address = addressOf(m_path);
        if (!address)
            return false;
        // Made in a folder of its own, where nobody else can reach it, and linked into place
        // whole: there is no moment at which another user could connect to it.
        const QFileInfo place(QFile::decodeName(m_path));
        QTemporaryDir folder(place.absolutePath() + QStringLiteral("/.XXXXXX"));
        if (!folder.isValid())
            return false;
        const QByteArray made = QFile::encodeName(folder.filePath(QStringLiteral("s")));
        const auto madeAddress = addressOf(made);
        const int fd = streamSocket();
        if (!madeAddress || fd < 0 ||
            ::bind(fd, reinterpret_cast<const sockaddr*>(&*madeAddress), sizeof *madeAddress) != 0 ||
            ::chmod(made.constData(), S_IRUSR | S_IWUSR | S_IXUSR) != 0 || ::listen(fd, 16) != 0) {
            if (fd >= 0)
                ::close(fd);
            return false;
        }
        if (::link(made.constData(), m_path.constData()) != 0) {
            // A copy that crashed leaves its socket file behind; nobody answered on it, so take
            // it over.
            if (errno != EEXIST || ::unlink(m_path.constData()) != 0 ||
                ::link(made.constData(), m_path.constData()) != 0) {
                ::close(fd);
                return false;
            }
        }
        struct stat linked {};
        m_inode = ::stat(m_path.constData(), &linked) == 0 ? linked.st_ino : 0;
        m_fd = fd;
        m_accepting = new QSocketNotifier(fd, QSocketNotifier::Read);
        QObject::connect(m_accepting, &QSocketNotifier::activated, m_accepting, [this] { accept(); });
        return true;
    }

    void close() override {
        if (m_fd < 0)
            return;
        delete m_accepting;
        m_accepting = nullptr;
        ::close(m_fd);
        m_fd = -1;
        // Only its own: a later copy may have taken the name over since.
        struct stat named {};
        if (m_inode != 0 && ::stat(m_path.constData(), &named) == 0 && named.st_ino == m_inode)
            ::unlink(m_path.constData());
    }

private:
    static Answer askOn(int fd, const sockaddr_un& address, int timeoutMs) {
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            // Refused or not there: nothing listens. Anything else (a full backlog) means a
            // copy is there.
            return errno == ENOENT || errno == ECONNREFUSED || errno == ENOTDIR ? Answer::nobody
                                                                                : Answer::busy;
        }
        if (!sendAll(fd, reopenRequest))
            return Answer::busy;
        // A copy that accepts and never answers is there, just too busy.
        QEventLoop loop;
        QSocketNotifier readable(fd, QSocketNotifier::Read);
        QTimer limit;
        limit.setSingleShot(true);
        QByteArray line;
        std::optional<Answer> answer;
        QObject::connect(&readable, &QSocketNotifier::activated, &loop, [&] {
            if (!lineRead(fd, line))
                return;
            answer = line == reopenAnswer ? Answer::reopened : Answer::busy;
            loop.quit();
        });
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        limit.start(timeoutMs);
        loop.exec();
        return answer.value_or(Answer::busy);
    }

    void accept() {
        for (;;) {
            const int connection = prepared(::accept(m_fd, nullptr, nullptr));
            if (connection < 0)
                return;
            new Request(connection, m_onReopen, m_accepting);
        }
    }

    QByteArray m_path;
    std::function<void()> m_onReopen;
    int m_fd = -1;
    ino_t m_inode = 0;
    QSocketNotifier* m_accepting = nullptr;
};

} // namespace

class LocalSocketPlugin : public QObject, public SingleInstanceSocketPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID KivuSingleInstanceSocketPlugin_iid)
    Q_INTERFACES(SingleInstanceSocketPlugin)

public:
    std::unique_ptr<SingleInstanceSocket> create(const QString& name,
                                                 std::function<void()> onReopen) override {
        return std::make_unique<LocalSocketInstance>(name, std::move(onReopen));
    }
};

#include "SingleInstanceSocket.moc"
