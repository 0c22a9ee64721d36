#pragma once

#include <memory>
#include <type_traits>
#include <utility>

namespace qel {

// std::allocator, except that a record made without a value (resize, the vector's default
// insertion) is left as the allocation gives it instead of being written with its default:
// for tables that their producer writes whole right after sizing them, where zero-filling
// first would cost one more pass over fresh memory (the first write of each page) for nothing.
// Only for trivially copyable records, whose lifetime the allocation itself begins.
template <typename T> class ForOverwriteAllocator : public std::allocator<T> {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    template <typename U> struct rebind {
        using other = ForOverwriteAllocator<U>;
    };

    ForOverwriteAllocator() noexcept = default;
    template <typename U>
    ForOverwriteAllocator(const ForOverwriteAllocator<U>&) noexcept // NOLINT: as std::allocator
    {
    }

    template <typename U> void construct(U*) noexcept { }
    template <typename U, typename... Args> void construct(U* at, Args&&... args)
    {
        std::construct_at(at, std::forward<Args>(args)...);
    }
};

} // namespace qel
