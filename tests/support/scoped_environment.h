#pragma once

// Environment variables a test changes, put back as they were when the object ends.

#include <QByteArray>
#include <QByteArrayList>

#include <initializer_list>
#include <utility>
#include <vector>

namespace qv::test {

class ScopedEnvironment {
public:
    /// Remembers the variables `names` (which must outlive the object, as string literals do).
    ScopedEnvironment(std::initializer_list<const char*> names) {
        for (const char* name : names) saved_.emplace_back(name, qgetenv(name));
    }
    ~ScopedEnvironment() {
        for (const auto& [name, value] : saved_)
            if (value.isNull()) qunsetenv(name);
            else qputenv(name, value);
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

    /// Sets `name`, or unsets it for a null value.
    static void set(const char* name, const char* value) {
        if (value) qputenv(name, value);
        else qunsetenv(name);
    }

private:
    std::vector<std::pair<const char*, QByteArray>> saved_;
};

} // namespace qv::test
