#pragma once

// Dropping root's privileges in a forked child, so that the permission checks that root
// passes apply to it.

#include <grp.h>
#include <unistd.h>

namespace qel::test {

// Makes the calling process the unprivileged user nobody (no supplementary groups) when it runs
// as root; any other user is unprivileged already and is left as it is. Irreversible: call it
// only in a child. False when the privileges could not be dropped, and the child must then stop,
// since the checks it is meant to meet would not apply to it.
inline bool becomeUnprivileged()
{
    constexpr uid_t nobody = 65534;
    if (::geteuid() != 0)
        return true;
    return ::setgroups(0, nullptr) == 0 && ::setgid(nobody) == 0 && ::setuid(nobody) == 0;
}

} // namespace qel::test
