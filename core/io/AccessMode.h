// How a file is opened.
#pragma once

namespace quadrel {

enum class AccessMode { kRead, kReadWrite };

}  // namespace quadrel
