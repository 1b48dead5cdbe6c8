#pragma once

#include "platform/platform.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace norvellix {

// Machine load from /proc (stat, meminfo, diskstats, net/dev, loadavg and the process entries) and
// /sys/block. The file-system root is a parameter so tests can point it at fixtures. Keeps
// the previous processor counters, so a reading never waits for a measurement window. Used
// from one thread at a time.
class ProcSystemLoad final : public SystemLoadSource {
public:
    explicit ProcSystemLoad(QString root = QStringLiteral("/"));

    bool available() const override;
    // Throws PlatformError when the processor, memory or process figures cannot be read; disk
    // and network totals that cannot be read are left out.
    LoadReading read() override;

    struct CpuTimes {
        std::uint64_t busy = 0;
        std::uint64_t total = 0;
    };
    struct TaskCounters {
        std::uint64_t made = 0;
        std::uint64_t alive = 0;
        bool operator==(const TaskCounters &) const = default;
    };
    // The devices diskstats listed at the last reading, and which of them are whole disks.
    struct DiskNames {
        bool listed = false;
        QStringList devices;
        QSet<QString> disks;
    };

private:
    QString root_;
    // The files in the file system's encoding, as the system calls take them.
    QByteArray stat_path_;
    QByteArray meminfo_path_;
    QByteArray diskstats_path_;
    QString block_dir_;
    QByteArray net_dev_path_;
    QString proc_dir_;
    QByteArray loadavg_path_;
    DiskNames disk_names_;
    // The last count of the process entries, and the kernel's task counters when it was taken.
    std::int64_t process_count_ = 0;
    std::optional<TaskCounters> counted_at_;
    std::vector<CpuTimes> previous_; // the overall line first, then one per processor
};

} // namespace norvellix
