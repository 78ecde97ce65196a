/*
 * Remembers the state a variable had before its first change here and puts it back on destruction,
 * so that one test's environment does not reach the next.
 */
#pragma once

#include <QByteArray>

#include <map>
#include <optional>

// Sets or unsets environment variables for as long as it lives.
class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ~ScopedEnvironment()
    {
        for (const auto& [name, value] : m_saved) {
            if (value)
                qputenv(name.constData(), *value);
            else
                qunsetenv(name.constData());
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

    void set(const QByteArray& name, const QByteArray& value)
    {
        save(name);
        qputenv(name.constData(), value);
    }
    void unset(const QByteArray& name)
    {
        save(name);
        qunsetenv(name.constData());
    }

private:
    void save(const QByteArray& name)
    {
        // Only the first change of a name is saved; a second one would record the test's own
        // value. nullopt marks a variable that did not exist, as distinct from one with an empty
        // value.
        if (!m_saved.contains(name))
            m_saved[name] = qEnvironmentVariableIsSet(name.constData()) ? std::optional(qgetenv(name.constData()))
                                                                        : std::nullopt;
    }

    std::map<QByteArray, std::optional<QByteArray>> m_saved;
};
