#pragma once

#include "platform/platform.h"

#include <memory>

namespace norvellix {

struct PidfdProcessControlOptions {
    // Hold processes through a pidfd. Off, or on a kernel without pidfd_open, a process is held
    // by its /proc identity (ID and start time), checked before every signal.
    bool use_pidfd = true;
};

// Terminates and kills this user's processes. A pidfd opened before the first signal makes
// every later signal and the wait reach that very process, even after its ID was reused.
class PidfdProcessControl final : public ProcessControl {
public:
    explicit PidfdProcessControl(std::shared_ptr<ProcessInfoSource> processes, PidfdProcessControlOptions options = {});

    OpenedProcess open(std::int64_t pid) override;

private:
    OpenedProcess open_by_identity(std::int64_t pid);

    std::shared_ptr<ProcessInfoSource> processes_;
    PidfdProcessControlOptions options_;
};

} // namespace norvellix
