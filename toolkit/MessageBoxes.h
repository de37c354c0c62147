#pragma once

#include <QString>
#include <functional>

// Every message box of the program goes through here: the program's own messages
// (one OK button, no icon, captioned with the application title) and the error
// box that shows what a handler raised. A presenter can be put in their place,
// so that tests answer and record every box instead of blocking on it.
class MessageBoxes {
public:
    enum class Kind { Message, Error, Question };
    struct Box {
        Kind kind;
        QString caption;
        QString text;
        QString details;    // shown below the text, in smaller type; empty for none
        bool retry = false; // a question answered with Retry (true) or Cancel (false) instead of Yes and No
    };
    // Shows a box and returns the user's answer: true for Yes (and for the OK
    // of a message or an error box), false for No.
    using Presenter = std::function<bool(const Box&)>;

    // Shows text with one OK button and no icon; returns when it is confirmed.
    static void showMessage(const QString& text);
    // The same with details below the text: what it means and what to do next.
    static void showMessage(const QString& text, const QString& details);
    // Shows the message of an error that ended a handler.
    static void showError(const QString& text);
    // The same with details below the text: the words of what failed.
    static void showError(const QString& text, const QString& details);
    // Asks text with the buttons Yes and No, No being the default (Enter and
    // Escape both answer No); returns whether the user answered Yes.
    static bool ask(const QString& text);
    // Asks text, which says what failed and that it may work if tried again,
    // with the buttons Retry and Cancel, Retry being the default (Escape
    // answers Cancel); returns whether the user answered Retry.
    static bool askRetry(const QString& text);

    // Replaces the presenter; an empty one restores the real boxes. Returns the
    // presenter that was in place.
    static Presenter setPresenter(Presenter presenter);

    // The caption of the program's boxes: its executable's name without extension.
    static QString applicationTitle();

private:
    static bool present(const Box& box);
};
