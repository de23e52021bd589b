#pragma once
// Interrupting the file-operation self test. Half-way through, the test has a file of its own in the
// user's Trash and disk images attached; a signal that ended the process there would leave them.
// While a CheckInterrupt lives, SIGINT, SIGTERM and SIGHUP no longer end the process at once: the
// signal is noted, the test stops at its next step and undoes what it left outside its folder, and
// then the process ends by that same signal (`endIfInterrupted`), as it would have without us.
// The tools the test runs are in process groups of their own (Process.h), so a Ctrl-C in the terminal
// never stops one of them half-way through an attach or a move.
//
// One object at a time, on the main thread. The handler only stores the signal's number.

namespace korvel::FileOps {

class CheckInterrupt {
public:
    CheckInterrupt();
    ~CheckInterrupt(); // the earlier dispositions again
    CheckInterrupt(const CheckInterrupt&) = delete;
    CheckInterrupt& operator=(const CheckInterrupt&) = delete;

    // The signal that came, or 0.
    static int pending();
    // When a signal came: the earlier dispositions again, and the signal raised once more. Returns
    // only when that disposition does not end the process (an ignored SIGHUP).
    void endIfInterrupted();
};

} // namespace korvel::FileOps
