/*
 * Both overloads ignore their argument and report zero marked items.
 */
#include "platform/quarantine.h"

namespace ombrel::Quarantine {

int clear(const std::filesystem::path&) { return 0; }

int clear(const FileHandle&) { return 0; }

}  // namespace ombrel::Quarantine
