// --json: each item of a run as one JSON object on one line (the man page lists the members; they
// change only with kJsonFormatVersion). Texts in the user's language appear in "message" only.
#pragma once

#include <cstdint>
#include <string>

#include "cli/RunRecord.h"

namespace quadrel::cli {

// Written as "format_version" in every object; raised when a member changes its meaning or goes.
inline constexpr int kJsonFormatVersion = 1;

// A file, a disc or a restore, with its outcome.
std::string ItemJson(const ItemRecord& record);

// The end of a run over several items: how many were handled and skipped, and the exit code.
std::string SummaryJson(uint64_t handled, uint64_t skipped, int exit_code);

// A run that never reached a file (usage, an unknown option, no file given): `status` names it.
std::string ErrorJson(const char* status, int exit_code, const std::string& message);

}  // namespace quadrel::cli
