#pragma once

#include <QObject>
#include <functional>

// Binds events to handlers. Every handler runs inside run(): what escapes it is
// shown in the error box, the handler ends there and the event loop goes on, so
// that no exception ever unwinds through the toolkit's own frames. Handlers
// therefore catch nothing themselves.
class Handlers {
public:
    // Runs handler; an exception that escapes it is shown by showEscaped().
    static void run(const std::function<void()>& handler);
    // Shows the exception being handled (called inside a catch block) in the
    // error box: an EngineError's message as it is; anything else, std::bad_alloc
    // and every other std::exception included, as one plain sentence with the
    // exception's own words below it as details.
    static void showEscaped();

    // Binds sender's signal to receiver's handler, which takes the sender.
    template <typename Sender, typename Signal, typename Receiver>
    static void bind(Sender* sender, Signal signal, Receiver* receiver, void (Receiver::*handler)(QObject*))
    {
        QObject::connect(sender, signal, receiver,
                         [sender, receiver, handler] { run([&] { (receiver->*handler)(sender); }); });
    }
};
