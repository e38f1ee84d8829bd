/*
 * Steers the new-file store through its process-wide test hook while a scope object lives. The
 * hook answers false at the chosen step, or lets the steps go on after changing the file's
 * content.
 */
#include "support/new_file_faults.h"

#include <fstream>

#include "common/new_file.h"

namespace sorvek::test {

namespace {

// One more byte at the end, as a program appending to the file would leave it.
void append_a_byte(const std::filesystem::path& path) {
    // The stream closes when the function returns, so the byte is in the file before the hook
    // gives control back.
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out.put('!');
}

}  // namespace

std::string_view store_fault_name(StoreFault fault) {
    switch (fault) {
        case StoreFault::write: return "write";
        case StoreFault::read_back: return "read_back";
        case StoreFault::content: return "content";
    }
    return "?";
}

StoreFaultScope::StoreFaultScope(StoreFault fault) {
    set_new_file_test_hook([fault](NewFileStep step, const std::filesystem::path& path) {
        switch (fault) {
            case StoreFault::write: return step != NewFileStep::write;
            case StoreFault::read_back: return step != NewFileStep::read_back;
            case StoreFault::content:
                if (step == NewFileStep::read_back) append_a_byte(path);
                return true;
        }
        return true;
    });
}

// Clears the hook instead of restoring an earlier one, so two scopes must not overlap.
StoreFaultScope::~StoreFaultScope() { set_new_file_test_hook({}); }

}  // namespace sorvek::test
