#include "protocol/transfer_estimate.h"

#include <algorithm>
#include <cmath>

namespace protocol {

void TransferEstimate::Begin(TimePoint now, std::uint64_t totalBytes, Duration tail) {
  *this = {};
  m_totalBytes = totalBytes;
  m_tail = tail;
  m_lastAt = now;
}

void TransferEstimate::Acknowledged(TimePoint now, std::uint64_t sentBytes) {
  sentBytes = std::min(sentBytes, m_totalBytes);
  const double seconds = std::chrono::duration<double>(now - m_lastAt).count();
  const std::uint64_t bytes = sentBytes > m_sentBytes ? sentBytes - m_sentBytes : 0;
  m_sentBytes = sentBytes;
  m_lastAt = now;
  // The first interval holds the first request's start-up as well: it is not a rate.
  if (++m_acknowledgements == 1 || seconds <= 0) return;
  const double sample = static_cast<double>(bytes) / seconds;
  if (m_acknowledgements == 2) {
    m_rate = sample;
    return;
  }
  // Weighted by the time the sample covers: a long stall counts for more than one segment.
  const double weight = 1.0 - std::exp(-seconds / static_cast<double>(kSmoothing.count()));
  m_rate += weight * (sample - m_rate);
}

TransferProgress TransferEstimate::Progress() const {
  TransferProgress progress{m_sentBytes, m_totalBytes, std::nullopt, std::nullopt};
  const bool allSent = m_sentBytes >= m_totalBytes;
  if (m_acknowledgements < 2 && !allSent) return progress;
  double left = std::chrono::duration<double>(m_tail).count();
  if (m_acknowledgements >= 2) {
    progress.bytesPerSecond = static_cast<std::uint64_t>(std::llround(m_rate));
    if (m_rate > 0) {
      left += static_cast<double>(m_totalBytes - m_sentBytes) / m_rate;
    } else if (!allSent) {
      return progress;  // nothing moved since the rate was known: no honest time to give
    }
  }
  progress.timeLeft = std::chrono::seconds(static_cast<std::int64_t>(std::ceil(std::max(left, 0.0))));
  return progress;
}

}  // namespace protocol
