#include "tests/support/PasswordListener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {

// Codes of the requests a client may send before its sign-in.
constexpr uint32_t kSslRequest = 80877103;
constexpr uint32_t kGssRequest = 80877104;
constexpr uint32_t kCancelRequest = 80877102;
// How long a client may take with each message before the listener gives up on it.
constexpr int kClientTimeoutMs = 10000;

uint32_t bigEndian(const char* bytes)
{
    uint32_t value = 0;
    std::memcpy(&value, bytes, sizeof value);
    return ntohl(value);
}

// Reads exactly size bytes; false when the client went away or took too long.
bool readExactly(int client, char* into, size_t size)
{
    while (size > 0) {
        pollfd ready{client, POLLIN, 0};
        if (poll(&ready, 1, kClientTimeoutMs) != 1)
            return false;
        const ssize_t got = read(client, into, size);
        if (got <= 0)
            return false;
        into += got;
        size -= size_t(got);
    }
    return true;
}

bool sendAll(int client, const char* bytes, size_t size)
{
    while (size > 0) {
        const ssize_t sent = send(client, bytes, size, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        bytes += sent;
        size -= size_t(sent);
    }
    return true;
}

// A message's body after its length word; empty on failure or when it is too long.
std::string readBody(int client, const char* lengthBytes)
{
    const uint32_t length = bigEndian(lengthBytes);
    if (length < 4 || length > 65536)
        return {};
    std::string body(length - 4, '\0');
    if (!readExactly(client, body.data(), body.size()))
        return {};
    return body;
}

} // namespace

PasswordListener::PasswordListener()
{
    listening_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (listening_ < 0 || bind(listening_, reinterpret_cast<sockaddr*>(&address), size) != 0
        || listen(listening_, 8) != 0 || getsockname(listening_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        throw std::runtime_error(std::string("the password listener cannot listen: ") + std::strerror(errno));
    port_ = ntohs(address.sin_port);
    start();
}

PasswordListener::PasswordListener(const QString& folder, int port)
    : port_(port)
    , socketPath_(QStringLiteral("%1/.s.PGSQL.%2").arg(folder).arg(port))
{
    listening_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = socketPath_.toUtf8();
    if (size_t(path.size()) >= sizeof address.sun_path)
        throw std::runtime_error("the password listener's socket path is too long");
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    if (listening_ < 0 || bind(listening_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || listen(listening_, 8) != 0)
        throw std::runtime_error(std::string("the password listener cannot listen: ") + std::strerror(errno));
    start();
}

PasswordListener::~PasswordListener()
{
    if (thread_.joinable()) {
        const char stop = 's';
        if (write(stopPipe_[1], &stop, 1) != 1) {
            // The thread then ends at its next client; nothing else can be done.
        }
        thread_.join();
    }
    for (int fd : {listening_, stopPipe_[0], stopPipe_[1]}) {
        if (fd >= 0)
            close(fd);
    }
    if (!socketPath_.isEmpty())
        unlink(socketPath_.toUtf8().constData());
}

void PasswordListener::start()
{
    if (pipe2(stopPipe_, O_CLOEXEC) != 0)
        throw std::runtime_error("the password listener cannot make its pipe");
    thread_ = std::thread([this] { serve(); });
}

QStringList PasswordListener::passwords() const
{
    const std::lock_guard lock(mutex_);
    return passwords_;
}

void PasswordListener::serve()
{
    for (;;) {
        std::array<pollfd, 2> ready{pollfd{listening_, POLLIN, 0}, pollfd{stopPipe_[0], POLLIN, 0}};
        if (poll(ready.data(), ready.size(), -1) < 0 && errno != EINTR)
            return;
        if (ready[1].revents != 0)
            return;
        if (ready[0].revents == 0)
            continue;
        const int client = accept4(listening_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        ++connections_;
        answer(client);
        close(client);
    }
}

void PasswordListener::answer(int client)
{
    // Requests for encryption are declined, until the sign-in comes.
    for (;;) {
        char length[4];
        if (!readExactly(client, length, sizeof length))
            return;
        const std::string body = readBody(client, length);
        if (body.size() < 4)
            return;
        const uint32_t code = bigEndian(body.data());
        if (code == kCancelRequest)
            return;
        if (code != kSslRequest && code != kGssRequest)
            break;
        if (!sendAll(client, "N", 1))
            return;
    }
    // AuthenticationCleartextPassword: 'R', length 8, code 3.
    const char askForPassword[] = {'R', 0, 0, 0, 8, 0, 0, 0, 3};
    if (!sendAll(client, askForPassword, sizeof askForPassword))
        return;
    char type = 0;
    char length[4];
    if (!readExactly(client, &type, 1) || type != 'p' || !readExactly(client, length, sizeof length))
        return;
    const std::string body = readBody(client, length);
    const std::lock_guard lock(mutex_);
    passwords_ << QString::fromUtf8(body.c_str()); // up to its closing NUL
}
