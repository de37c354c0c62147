/*
 * A pretended database server for tests. The constructor binds a loopback TCP port or a Unix
 * socket in a folder, makes a self-signed certificate valid for a day along with a TLS context,
 * and starts a thread that runs serve(). serve() handles one client at a time until the destructor
 * writes to the stop pipe. For each client, answer() reads the startup requests, upgrades to TLS
 * when allowed, asks for the password in the configured way, and records the reply through note()
 * under the mutex. Callers on other threads read copies of the lists, or the atomic counters.
 */
#include "tests/support/PasswordListener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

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
// The codes of the server's authentication requests.
constexpr uint32_t kAskClearText = 3;
constexpr uint32_t kAskMd5 = 5;
constexpr uint32_t kAskSasl = 10;
constexpr uint32_t kSaslContinue = 11;
// How long a client may take with each message before the listener gives up on it.
constexpr int kClientTimeoutSeconds = 10;

// Reads four bytes in network order, e.g. 00 00 00 08 gives 8; memcpy avoids an unaligned read.
uint32_t bigEndian(const char* bytes)
{
    uint32_t value = 0;
    std::memcpy(&value, bytes, sizeof value);
    return ntohl(value);
}

// The inverse of bigEndian: the four bytes of value in network order.
std::string bigEndianBytes(uint32_t value)
{
    const uint32_t network = htonl(value);
    std::string bytes(sizeof network, '\0');
    std::memcpy(bytes.data(), &network, sizeof network);
    return bytes;
}

// Deleters so that unique_ptr frees the OpenSSL objects on every path, including the exceptions
// thrown by require().
struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertificateFree {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
struct ContextFree {
    void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
};
struct SessionFree {
    void operator()(SSL* session) const { SSL_free(session); }
};
struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Certificate = std::unique_ptr<X509, CertificateFree>;

// Any failed OpenSSL step ends construction with an exception that names the step.
void require(bool ok, const char* what)
{
    if (!ok)
        throw std::runtime_error(std::string("the password listener cannot make its certificate: ") + what);
}

// A new key, and a certificate for it that signs itself, made out to
// localhost and 127.0.0.1 and valid for a day.
std::pair<Key, Certificate> selfSigned(const char* commonName)
{
    Key key(EVP_EC_gen("P-256"));
    require(key != nullptr, "no key");
    Certificate certificate(X509_new());
    require(certificate != nullptr, "no certificate");
    X509* c = certificate.get();
    // Version value 2 is X.509 v3, because the field counts from zero. The certificate is valid
    // from an hour before now until a day after now.
    require(X509_set_version(c, 2) == 1 && ASN1_INTEGER_set(X509_get_serialNumber(c), 1) == 1
                && X509_gmtime_adj(X509_getm_notBefore(c), -3600) != nullptr
                && X509_gmtime_adj(X509_getm_notAfter(c), 86400) != nullptr && X509_set_pubkey(c, key.get()) == 1,
            "fields");
    X509_NAME* name = X509_get_subject_name(c);
    // The issuer name is set to the subject name; signing with the certificate's own key then
    // makes it self-signed.
    require(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1,
                                       -1, 0)
                    == 1
                && X509_set_issuer_name(c, name) == 1,
            "name");
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // The certificate serves as both issuer and subject when the extensions are built.
    X509V3_set_ctx(&context, c, c, nullptr, nullptr, 0);
    const std::pair<int, const char*> extensions[] = {
        {NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1"},
        {NID_basic_constraints, "critical,CA:TRUE"},
    };
    for (const auto& [nid, value] : extensions) {
        X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
        require(extension != nullptr, "extension");
        const int added = X509_add_ext(c, extension, -1);
        // The extension is freed before its check, so a throw does not leak it.
        X509_EXTENSION_free(extension);
        require(added == 1, "extension");
    }
    require(X509_sign(c, key.get(), EVP_sha256()) > 0, "signature");
    return {std::move(key), std::move(certificate)};
}

QByteArray pemOf(X509* certificate)
{
    // The PEM text is written into a memory BIO and copied into the QByteArray before the BIO is
    // freed.
    const std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
    require(bio != nullptr && PEM_write_bio_X509(bio.get(), certificate) == 1, "PEM");
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return {data, qsizetype(size)};
}

// One client's connection: plain, or TLS once the client asked for it and
// the listener accepted. Every read waits kClientTimeoutSeconds at most.
class Channel {
public:
    explicit Channel(int fd)
        : fd_(fd)
    {
        // Each socket read or write then gives up after the timeout. If either timeout cannot be
        // set, fd_ becomes -1, so every later call on the channel fails and the client is dropped.
        const timeval timeout{kClientTimeoutSeconds, 0};
        if (setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout) != 0
            || setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout) != 0)
            fd_ = -1;
    }

    bool startTls(SSL_CTX* context)
    {
        // A failed handshake still leaves session_ set, but answer() then drops the client.
        session_.reset(SSL_new(context));
        return session_ && SSL_set_fd(session_.get(), fd_) == 1 && SSL_accept(session_.get()) == 1;
    }
    bool encrypted() const { return session_ != nullptr; }

    // Reads exactly size bytes; false when the client went away or took too long.
    bool read(char* into, size_t size)
    {
        while (size > 0) {
            // A read can return fewer bytes than asked for, hence the loop; 0 (end of stream) or a
            // negative value (error or timeout) fails.
            const long got = session_ ? SSL_read(session_.get(), into, int(size)) : ::read(fd_, into, size);
            if (got <= 0)
                return false;
            into += got;
            size -= size_t(got);
        }
        return true;
    }
    bool write(const std::string& bytes)
    {
        if (session_)
            return SSL_write(session_.get(), bytes.data(), int(bytes.size())) == int(bytes.size());
        const char* at = bytes.data();
        size_t size = bytes.size();
        while (size > 0) {
            // MSG_NOSIGNAL turns a write to a vanished client into an error instead of a SIGPIPE.
            const ssize_t sent = send(fd_, at, size, MSG_NOSIGNAL);
            if (sent <= 0)
                return false;
            at += sent;
            size -= size_t(sent);
        }
        return true;
    }

    // A message's body after its length word; empty on failure or when it is too long.
    std::string body()
    {
        char length[4];
        if (!read(length, sizeof length))
            return {};
        const uint32_t size = bigEndian(length);
        // The length word counts itself, so 4 means an empty body, e.g. 8 gives a four-byte body.
        // Lengths above 65536 are refused before anything is allocated.
        if (size < 4 || size > 65536)
            return {};
        std::string body(size - 4, '\0');
        if (!read(body.data(), body.size()))
            return {};
        return body;
    }
    // The body of the client's next message, which must be of type; empty otherwise.
    std::string message(char type)
    {
        char got = 0;
        // The type byte comes before the length word; a message of any other type ends the
        // exchange.
        if (!read(&got, 1) || got != type)
            return {};
        return body();
    }
    // Sends the authentication request code with payload.
    bool ask(uint32_t code, const std::string& payload = {})
    {
        // The length counts itself and the code, so payload "salt" gives 'R', the length 12, the
        // code, then "salt".
        return write('R' + bigEndianBytes(uint32_t(8 + payload.size())) + bigEndianBytes(code) + payload);
    }

private:
    int fd_;
    std::unique_ptr<SSL, SessionFree> session_;
};

// The data of a SASL message from the client: for the first, after the
// mechanism's name and the data's length; for the others, all of it.
std::string saslData(const std::string& body, bool first)
{
    if (!first)
        return body;
    // A first message holds the mechanism name, a NUL, a four-byte length, then the data. For
    // "SCRAM-SHA-256", end is 13 and the data starts at 18. A body of exactly end + 5 bytes yields
    // empty data.
    const size_t end = body.find('\0');
    if (end == std::string::npos || body.size() < end + 5)
        return {};
    return body.substr(end + 5);
}

// The value of attribute (as "r") in a SCRAM message, empty when it has none.
std::string scramAttribute(const std::string& message, const std::string& attribute)
{
    for (size_t at = 0; at < message.size();) {
        // end is clamped to the message's size when no comma follows. For "n,,n=,r=abc", the part
        // at 6 matches "r=", and 11 - 6 - 2 = 3 characters give "abc".
        const size_t end = std::min(message.find(',', at), message.size());
        if (message.compare(at, attribute.size() + 1, attribute + '=') == 0)
            return message.substr(at + attribute.size() + 1, end - at - attribute.size() - 1);
        at = end + 1;
    }
    return {};
}

} // namespace

// Keeps the key, the certificate and the context that uses them together for the listener's whole
// life.
struct PasswordListener::Tls {
    Key key;
    Certificate certificate;
    std::unique_ptr<SSL_CTX, ContextFree> context;
};

PasswordListener::PasswordListener()
    : PasswordListener(Behaviour{})
{
}

PasswordListener::PasswordListener(const QString& folder, int port)
    : PasswordListener(folder, port, Behaviour{})
{
}

PasswordListener::PasswordListener(Behaviour behaviour)
    : behaviour_(behaviour)
{
    listening_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The port is left at 0 so the system picks a free one, which getsockname then reads back into
    // port_.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (listening_ < 0 || bind(listening_, reinterpret_cast<sockaddr*>(&address), size) != 0
        || listen(listening_, 8) != 0 || getsockname(listening_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        throw std::runtime_error(std::string("the password listener cannot listen: ") + std::strerror(errno));
    port_ = ntohs(address.sin_port);
    start();
}

PasswordListener::PasswordListener(const QString& folder, int port, Behaviour behaviour)
    : behaviour_(behaviour)
    , port_(port)
    , socketPath_(QStringLiteral("%1/.s.PGSQL.%2").arg(folder).arg(port))
{
    listening_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = socketPath_.toUtf8();
    // sun_path needs room for the closing NUL that the zeroed address supplies, so a path as long
    // as the array is refused.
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
        // The byte wakes the thread's poll, and serve() returns; a client being answered is
        // finished first, since answer() runs on that same thread.
        const char stop = 's';
        if (write(stopPipe_[1], &stop, 1) != 1) {
            // The thread then ends at its next client; nothing else can be done.
        }
        thread_.join();
    }
    // Descriptors that were never opened are still -1 and are skipped.
    for (int fd : {listening_, stopPipe_[0], stopPipe_[1]}) {
        if (fd >= 0)
            close(fd);
    }
    // Removes the socket file, since a later bind to the same path fails while the file exists.
    if (!socketPath_.isEmpty())
        unlink(socketPath_.toUtf8().constData());
}

void PasswordListener::start()
{
    // The certificate and context are made before the thread starts, so answer() can use tls_
    // without locking.
    auto [key, certificate] = selfSigned("localhost");
    tls_ = std::make_unique<Tls>(Tls{std::move(key), std::move(certificate), nullptr});
    tls_->context.reset(SSL_CTX_new(TLS_server_method()));
    require(tls_->context != nullptr && SSL_CTX_use_certificate(tls_->context.get(), tls_->certificate.get()) == 1
                && SSL_CTX_use_PrivateKey(tls_->context.get(), tls_->key.get()) == 1,
            "TLS context");
    // The destructor writes to this pipe to wake serve() out of its blocking poll.
    if (pipe2(stopPipe_, O_CLOEXEC) != 0)
        throw std::runtime_error("the password listener cannot make its pipe");
    thread_ = std::thread([this] { serve(); });
}

QStringList PasswordListener::passwords() const
{
    // Returns a copy under the mutex, because note() appends from the serving thread.
    const std::lock_guard lock(mutex_);
    return passwords_;
}

QStringList PasswordListener::secrets() const
{
    const std::lock_guard lock(mutex_);
    return secrets_;
}

QByteArray PasswordListener::certificatePem() const
{
    return pemOf(tls_->certificate.get());
}

QByteArray PasswordListener::otherRootCertificatePem()
{
    // Makes a new key and certificate on each call, under a different common name; the key is
    // thrown away.
    return pemOf(selfSigned("Office root").second.get());
}

// Every answer goes into secrets_ with its kind; clear-text answers also go into passwords_.
void PasswordListener::note(const QString& kind, const QString& what, bool clearText)
{
    const std::lock_guard lock(mutex_);
    if (clearText)
        passwords_ << what;
    secrets_ << kind + QStringLiteral(": ") + what;
}

void PasswordListener::serve()
{
    for (;;) {
        // Rebuilt on each round, because poll overwrites revents.
        std::array<pollfd, 2> ready{pollfd{listening_, POLLIN, 0}, pollfd{stopPipe_[0], POLLIN, 0}};
        // An interrupted poll just loops again; any other poll error ends the thread.
        if (poll(ready.data(), ready.size(), -1) < 0 && errno != EINTR)
            return;
        // A stop request wins over a waiting client.
        if (ready[1].revents != 0)
            return;
        if (ready[0].revents == 0)
            continue;
        const int client = accept4(listening_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        // Counted before answering, so a client that fails partway still counts.
        ++connections_;
        // Clients are served one at a time; another waits in the listen backlog until this one is
        // answered or times out.
        answer(client);
        close(client);
    }
}

void PasswordListener::answer(int client)
{
    Channel channel(client);
    // Requests for encryption are declined, or for TLS accepted, until the sign-in comes.
    for (;;) {
        const std::string body = channel.body();
        // Each startup message starts with a four-byte code; a shorter or failed body drops the
        // client.
        if (body.size() < 4)
            return;
        const uint32_t code = bigEndian(body.data());
        if (code == kCancelRequest)
            return;
        // TLS is accepted only once; a second request over the encrypted channel is declined with
        // N like any other.
        if (code == kSslRequest && behaviour_.tls && !channel.encrypted()) {
            if (!channel.write("S") || !channel.startTls(tls_->context.get()))
                return;
            ++tlsSessions_;
            continue;
        }
        // Any other code is taken as the sign-in itself, and the rest of its body is not looked
        // at.
        if (code != kSslRequest && code != kGssRequest)
            break;
        // N declines the request, and the client may go on unencrypted.
        if (!channel.write("N"))
            return;
    }
    switch (behaviour_.asks) {
    case Asks::ClearText: {
        if (!channel.ask(kAskClearText))
            return;
        const std::string body = channel.message('p');
        if (!body.empty())
            note(QStringLiteral("clear text"), QString::fromUtf8(body.c_str()), true); // up to its closing NUL
        return;
    }
    case Asks::Md5: {
        // Sends a fixed four-byte salt; the reply is noted as received, but not as clear text.
        if (!channel.ask(kAskMd5, std::string("salt", 4)))
            return;
        const std::string body = channel.message('p');
        if (!body.empty())
            note(QStringLiteral("MD5"), QString::fromUtf8(body.c_str()), false);
        return;
    }
    case Asks::Scram: {
        // The channel-bound form first, where there is a channel to bind to.
        // Each name ends with a NUL, and the list with another.
        std::string mechanisms = channel.encrypted() ? std::string("SCRAM-SHA-256-PLUS") + '\0' : std::string();
        mechanisms += std::string("SCRAM-SHA-256") + '\0' + '\0';
        if (!channel.ask(kAskSasl, mechanisms))
            return;
        const std::string clientFirst = saslData(channel.message('p'), true);
        const std::string nonce = scramAttribute(clientFirst, "r");
        // Without a client nonce the exchange cannot go on, so the client is dropped.
        if (nonce.empty())
            return;
        const std::string serverFirst
            = "r=" + nonce + "impostor,s=" + QByteArray("pretended salt").toBase64().toStdString() + ",i=1";
        if (!channel.ask(kSaslContinue, serverFirst))
            return;
        const std::string clientFinal = saslData(channel.message('p'), false);
        // Only a final message that carries a proof is noted, and it is noted whole.
        if (!scramAttribute(clientFinal, "p").empty())
            note(QStringLiteral("SCRAM proof"), QString::fromStdString(clientFinal), false);
        return;
    }
    }
}
