/*
 * Reads a shared, read-only result store, and treats a missing store as an empty collection.
 */
#include "imaging/core/QelBlobResults.h"

#include <stdexcept>
#include <utility>

namespace qel {

std::int32_t QelBlobResults::Count() const
{
    return m_store ? std::int32_t(m_store->results.size()) : 0;
}

const BlobResult& QelBlobResults::Item(std::int32_t index) const
{
    if (!m_store || index < 0 || std::size_t(index) >= m_store->results.size())
        throw std::out_of_range("blob result index out of range");
    return m_store->results[std::size_t(index)];
}

std::span<const BlobRun> QelBlobResults::runsOf(const BlobResult& result) const
{
    // Widening firstRun before the addition keeps a large sum from wrapping in 32 bits; a range
    // past the table gives an empty span, not an exception.
    if (!m_store || std::size_t(result.firstRun) + result.runCount > m_store->runs.size())
        return {};
    return std::span<const BlobRun>(m_store->runs).subspan(result.firstRun, result.runCount);
}

void QelBlobResults::assign(std::shared_ptr<const BlobResultStore> store)
{
    m_store = std::move(store);
}

} // namespace qel
