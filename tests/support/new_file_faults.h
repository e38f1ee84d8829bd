// Failures of the new-file store at each step after the name is created, for the tests of every
// command that hands the user a new file: the disk refuses the bytes, the file cannot be read back,
// or another program changed it before it was read back.
#pragma once

#include <string_view>

namespace sorvek::test {

enum class StoreFault { write, read_back, content };

inline constexpr StoreFault kStoreFaults[] = {StoreFault::write, StoreFault::read_back, StoreFault::content};

std::string_view store_fault_name(StoreFault fault);

// While it lives, every store fails at its step.
class StoreFaultScope {
public:
    explicit StoreFaultScope(StoreFault fault);
    ~StoreFaultScope();
    StoreFaultScope(const StoreFaultScope&) = delete;
    StoreFaultScope& operator=(const StoreFaultScope&) = delete;
};

}  // namespace sorvek::test
