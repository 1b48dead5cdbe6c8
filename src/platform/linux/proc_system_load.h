#pragma once

#include "platform/platform.h"

#include <QSet>
#include <QString>
#include <QStringList>

namespace norvellix {

// Machine load from /proc (stat, meminfo, diskstats, net/dev and the process entries) and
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
    // The devices diskstats listed at the last reading, and which of them are whole disks.
    struct DiskNames {
        bool listed = false;
        QStringList devices;
        QSet<QString> disks;
    };

private:
    QString root_;
    QString stat_path_;
    QString meminfo_path_;
    QString diskstats_path_;
    QString block_dir_;
    QString net_dev_path_;
    QString proc_dir_;
    DiskNames disk_names_;
    std::vector<CpuTimes> previous_; // the overall line first, then one per processor
};

} // namespace norvellix
