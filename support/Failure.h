#pragma once

#include <string>

namespace qel {

// Why an operation inside a component failed: the component's own code and a one-line reason
// for people (what failed and, for system errors, the system's text). The internal parts of
// the components (the bitmap codec, the INI reader, the camera) report their failures in this
// shape, as std::optional<Failure<Code>> with nullopt for success; the component maps it to
// the documented negative code that GetLastError reports, and keeps the reason beside it.
template <typename Code> struct Failure {
    Code code {};
    std::string reason;
};

} // namespace qel
