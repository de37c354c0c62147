#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

// A pretended database server that wants a user's password, or anything from
// which the password could be worked out: it listens on 127.0.0.1 or on a
// socket in a folder, and answers every sign-in by asking for the password in
// the way it was made to ask. It notes what the client sends in answer. It
// speaks just enough of the server's protocol for that, and runs on a thread
// of its own from construction until destruction.
class PasswordListener {
public:
    // How it asks for the password.
    enum class Asks {
        ClearText, // the password itself
        Md5,       // the password's MD5 hash with a salt of its choosing
        // SCRAM-SHA-256 (and over TLS its channel-bound form, SCRAM-SHA-256-PLUS)
        // with an iteration count of 1, so that passwords can be tried against
        // the client's proof at once
        Scram,
    };
    struct Behaviour {
        Asks asks = Asks::ClearText;
        // Whether it accepts a request for TLS (with a certificate of its own,
        // for localhost and 127.0.0.1) instead of declining it.
        bool tls = false;
    };

    // Listens on a free port of 127.0.0.1; asks for the password in clear text
    // unless told otherwise, and declines TLS.
    PasswordListener();
    explicit PasswordListener(Behaviour behaviour);
    // Listens on the socket that a client finds for folder and port.
    PasswordListener(const QString& folder, int port);
    PasswordListener(const QString& folder, int port, Behaviour behaviour);
    ~PasswordListener();
    PasswordListener(const PasswordListener&) = delete;
    PasswordListener& operator=(const PasswordListener&) = delete;

    int port() const { return port_; }
    // The connections accepted so far.
    int connections() const { return connections_; }
    // The TLS handshakes that a client completed so far.
    int tlsSessions() const { return tlsSessions_; }
    // The passwords received in clear text so far.
    QStringList passwords() const;
    // Everything received so far from which the password could be worked
    // out: clear-text passwords, MD5 answers and SCRAM proofs, each with its kind.
    QStringList secrets() const;
    // Its own certificate, in PEM (the one it offers over TLS, which signs itself).
    QByteArray certificatePem() const;

    // A certificate in PEM that signs itself, as an office's root certificate
    // that the listener's own certificate is not signed by.
    static QByteArray otherRootCertificatePem();

    struct Tls;

private:
    // Starts the thread that serves the listening socket.
    void start();
    void serve();
    void answer(int client);
    void note(const QString& kind, const QString& what, bool clearText);

    Behaviour behaviour_;
    std::unique_ptr<Tls> tls_;
    int listening_ = -1;
    int stopPipe_[2] = {-1, -1};
    int port_ = 0;
    QString socketPath_;
    std::atomic<int> connections_{0};
    std::atomic<int> tlsSessions_{0};
    mutable std::mutex mutex_;
    QStringList passwords_;
    QStringList secrets_;
    std::thread thread_;
};
