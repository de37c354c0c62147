#pragma once

#include "toolkit/ShellOpen.h"

#include <QDir>
#include <QString>
#include <vector>

// Stands in for the desktop's opener while it lives: records every request
// together with the current directory at the moment it was made.
class OpenRecorder {
public:
    struct Call {
        ShellOpen::Request request;
        QString currentDirectory;
    };

    OpenRecorder()
        : previous_(ShellOpen::setHandler([this](const ShellOpen::Request& r) {
            calls.push_back({r, QDir::currentPath()});
        }))
    {
    }
    ~OpenRecorder() { ShellOpen::setHandler(previous_); }
    OpenRecorder(const OpenRecorder&) = delete;
    OpenRecorder& operator=(const OpenRecorder&) = delete;

    std::vector<Call> calls;

private:
    ShellOpen::Handler previous_;
};
