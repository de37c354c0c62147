#pragma once

#include <QString>
#include <QStringList>

#include <atomic>
#include <mutex>
#include <thread>

// A pretended database server that wants a user's password: it listens on
// 127.0.0.1 or on a socket in a folder, declines encryption, answers every
// sign-in by asking for the password in clear text and notes each password
// that arrives. It speaks just enough of the server's protocol for that. It
// runs on a thread of its own from construction until destruction.
class PasswordListener {
public:
    // Listens on a free port of 127.0.0.1.
    PasswordListener();
    // Listens on the socket that a client finds for folder and port.
    PasswordListener(const QString& folder, int port);
    ~PasswordListener();
    PasswordListener(const PasswordListener&) = delete;
    PasswordListener& operator=(const PasswordListener&) = delete;

    int port() const { return port_; }
    // The connections accepted so far.
    int connections() const { return connections_; }
    // The passwords received so far.
    QStringList passwords() const;

private:
    // Starts the thread that serves the listening socket.
    void start();
    void serve();
    void answer(int client);

    int listening_ = -1;
    int stopPipe_[2] = {-1, -1};
    int port_ = 0;
    QString socketPath_;
    std::atomic<int> connections_{0};
    mutable std::mutex mutex_;
    QStringList passwords_;
    std::thread thread_;
};
