#pragma once

#include <array>
#include <cassert>

namespace razezi {

inline constexpr int MaxChannels = 8;

// One slot per channel, indexed by channel number 1 to MaxChannels; there is
// no slot 0.
template <typename T>
class ChannelTable {
public:
  T& operator[](int channel) {
    assert(channel >= 1 && channel <= MaxChannels);
    return slots_[static_cast<std::size_t>(channel - 1)];
  }
  const T& operator[](int channel) const {
    assert(channel >= 1 && channel <= MaxChannels);
    return slots_[static_cast<std::size_t>(channel - 1)];
  }

private:
  std::array<T, MaxChannels> slots_{};
};

}  // namespace razezi
