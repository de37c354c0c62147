#pragma once

#include <QString>
#include <QUrl>
#include <functional>

class QWidget;

// Opens a file, folder, link or other text with the program that the desktop
// associates with it. The request carries what a desktop shell's open service
// takes: the owner window, the verb, the text to open, its parameters, the
// directory to start in and the show command. A handler can be put in its
// place so that tests record exactly what was asked.
class ShellOpen {
public:
    // Show commands.
    static constexpr int kShowNormal = 1; // activate and show at normal size
    static constexpr int kShow = 5;       // activate and show as it is

    struct Request {
        QWidget* owner = nullptr;
        QString verb; // "open", or empty for the default action
        QString file;
        QString parameters;
        QString directory; // empty: the current directory
        int showCommand = kShowNormal;
    };
    using Handler = std::function<void(const Request&)>;

    // Hands the request to the desktop's opener. Whether the opener found a
    // program is not reported: the caller shows nothing of its own either way.
    static void open(QWidget* owner, const QString& verb, const QString& file, const QString& parameters,
                     const QString& directory, int showCommand);
    // Replaces the opener; an empty handler restores the real one. Returns the
    // handler that was in place.
    static Handler setHandler(Handler handler);

    // The desktop as owner of a request: no window of the program.
    static QWidget* desktopWindow() { return nullptr; }

    // What the desktop's opener is given for file: a text that starts with a
    // URL scheme (two or more letters, so that a drive letter is none) as that
    // URL, a file URL of the host "localhost" (in any letter case) as one of
    // no host, a file of this machine; anything else as a local file, a
    // relative name taken from directory. A name enclosed in double quotes
    // is the name inside them. An empty URL when there is nothing to open.
    static QUrl target(const QString& file, const QString& directory);
};
