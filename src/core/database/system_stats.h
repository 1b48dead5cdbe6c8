#pragma once

#include <QMetaType>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace norvellix {

// Disk totals since boot, in MiB and operation counts.
struct DiskIoStats {
    double read_mb = 0.0;
    double write_mb = 0.0;
    std::int64_t read_count = 0;
    std::int64_t write_count = 0;
};

// Network totals since boot over all interfaces, in MiB and packet counts.
struct NetworkIoStats {
    double sent_mb = 0.0;
    double received_mb = 0.0;
    std::int64_t packets_sent = 0;
    std::int64_t packets_received = 0;
};

// One load sample taken by the monitor; the database stores its overall figures.
// Absent figures are stored as NULL.
struct SystemStatsSample {
    QString timestamp; // local "%Y-%m-%d %H:%M:%S.%f", stored unchanged
    std::optional<double> cpu_percent;
    std::vector<double> cpu_percent_per_core;
    std::optional<double> memory_percent;
    std::optional<double> memory_available_gb;
    std::optional<DiskIoStats> disk_io;
    std::optional<NetworkIoStats> network_io;
    std::optional<std::int64_t> process_count;
};

} // namespace norvellix

Q_DECLARE_METATYPE(norvellix::SystemStatsSample)
