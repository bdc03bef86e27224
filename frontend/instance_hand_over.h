// The later instance's side of the hand-over: an installer started while another one runs gives its
// command-line words to the running one over the instance pipe and leaves without a window.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace qm {

inline constexpr std::chrono::milliseconds kHandOverWindow{1000};
inline constexpr std::chrono::milliseconds kHandOverWriteGrace{250};

// Blocks the calling thread for the window. The first instance's fifo goes each time a sender has
// closed its end and comes back at its next poll, so opening is tried whenever a fifo stands, until
// the pipe is open or the window is over; the message is then queued and the pipe kept until the
// window is over, and at least kHandOverWriteGrace, so its thread can write it. Only an owner-only
// fifo of this user is joined. True when the message was queued on an open pipe; whether it arrived
// is not known.
bool handOverToFirstInstance(const std::vector<std::wstring>& arguments,
                             std::chrono::milliseconds window = kHandOverWindow);

}  // namespace qm
