/*
 * Sets the given environment variables on construction. On destruction it puts back each earlier
 * value, or unsets each variable that was not set before.
 */
#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <map>
#include <optional>

// Sets environment variables for its lifetime, restoring what was there.
class ScopedEnvironment {
public:
    explicit ScopedEnvironment(const std::map<const char*, QString>& variables)
    {
        for (const auto& [name, value] : variables) {
            // A variable set to an empty value is saved as an empty array, not as nullopt, so it
            // is restored rather than removed.
            saved_[name] = qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt;
            qputenv(name, value.toUtf8());
        }
    }
    ~ScopedEnvironment()
    {
        for (const auto& [name, value] : saved_) {
            if (value)
                qputenv(name, *value);
            else
                qunsetenv(name);
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    // Keyed by pointer value, so two names are one entry only when they share an address.
    std::map<const char*, std::optional<QByteArray>> saved_;
};
