#include "platform/linux/proc_system_load.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <string_view>

namespace norvellix {

namespace {

constexpr std::uint64_t kSectorBytes = 512; // diskstats counts 512-byte sectors on every device

// The whole file, read with plain system calls: a reading takes five files of /proc every ten
// seconds, where a QFile's own checks and buffers cost more than the kernel's making of the text.
std::optional<QByteArray> read_file(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    QByteArray text(4096, Qt::Uninitialized);
    qsizetype size = 0;
    for (;;) {
        if (size == text.size())
            text.resize(text.size() * 2);
        const ssize_t got = ::read(fd, text.data() + size, static_cast<size_t>(text.size() - size));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (got == 0)
            break;
        size += got;
    }
    ::close(fd);
    text.truncate(size);
    return text;
}

// Whitespace-separated fields of one line.
std::vector<QByteArrayView> fields_of(QByteArrayView line)
{
    std::vector<QByteArrayView> fields;
    qsizetype i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        const qsizetype start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t')
            ++i;
        if (i > start)
            fields.push_back(line.sliced(start, i - start));
    }
    return fields;
}

std::optional<std::uint64_t> to_u64(QByteArrayView text)
{
    std::uint64_t value = 0;
    const char *end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

std::vector<QByteArrayView> lines_of(const QByteArray &text)
{
    std::vector<QByteArrayView> lines;
    for (QByteArrayView rest(text); !rest.isEmpty();) {
        const qsizetype end = rest.indexOf('\n');
        lines.push_back(end < 0 ? rest : rest.first(end));
        rest = end < 0 ? QByteArrayView() : rest.sliced(end + 1);
    }
    return lines;
}

// The "cpu" line and the "cpuN" lines, in file order. busy takes user, nice, system, irq,
// softirq and steal; guest time is already inside user. total adds idle and iowait.
std::vector<ProcSystemLoad::CpuTimes> parse_stat(const QByteArray &text)
{
    std::vector<ProcSystemLoad::CpuTimes> times;
    for (QByteArrayView line : lines_of(text)) {
        if (!line.startsWith("cpu"))
            continue;
        const std::vector<QByteArrayView> f = fields_of(line);
        if (f.size() < 5)
            throw PlatformError("unexpected processor line in /proc/stat");
        std::array<std::uint64_t, 8> v {}; // user nice system idle iowait irq softirq steal
        for (size_t i = 0; i < v.size() && i + 1 < f.size(); ++i) {
            const std::optional<std::uint64_t> number = to_u64(f[i + 1]);
            if (!number)
                throw PlatformError("unexpected processor line in /proc/stat");
            v[i] = *number;
        }
        const std::uint64_t busy = v[0] + v[1] + v[2] + v[5] + v[6] + v[7];
        times.push_back({ busy, busy + v[3] + v[4] });
    }
    if (times.empty())
        throw PlatformError("no processor line in /proc/stat");
    return times;
}

double busy_percent(const ProcSystemLoad::CpuTimes &now, const ProcSystemLoad::CpuTimes *before)
{
    std::uint64_t busy = now.busy;
    std::uint64_t total = now.total;
    if (before) {
        if (now.total <= before->total)
            return 0.0;
        total = now.total - before->total;
        busy = now.busy >= before->busy ? now.busy - before->busy : 0;
    }
    if (total == 0)
        return 0.0;
    return std::min(100.0, 100.0 * static_cast<double>(busy) / static_cast<double>(total));
}

void read_memory(const QByteArray &path, LoadReading &reading)
{
    const std::optional<QByteArray> text = read_file(path);
    if (!text)
        throw PlatformError("cannot read /proc/meminfo");
    std::optional<std::uint64_t> total_kb;
    std::optional<std::uint64_t> available_kb;
    for (QByteArrayView line : lines_of(*text)) {
        const std::vector<QByteArrayView> f = fields_of(line);
        if (f.size() < 2)
            continue;
        if (f[0] == "MemTotal:")
            total_kb = to_u64(f[1]);
        else if (f[0] == "MemAvailable:")
            available_kb = to_u64(f[1]);
    }
    if (!total_kb || !available_kb || *total_kb == 0)
        throw PlatformError("MemTotal or MemAvailable missing from /proc/meminfo");
    const std::uint64_t available = std::min(*available_kb, *total_kb);
    reading.memory_percent = 100.0 * static_cast<double>(*total_kb - available) / static_cast<double>(*total_kb);
    reading.memory_available_bytes = available * 1024;
}

// Only whole disks, the names under /sys/block, so partitions are not counted again. The folder
// is listed again only when the devices in diskstats change (a disk plugged in or removed).
std::optional<DiskTotals> read_disks(
    const QByteArray &diskstats_path, const QString &block_dir, ProcSystemLoad::DiskNames &known)
{
    const std::optional<QByteArray> text = read_file(diskstats_path);
    if (!text)
        return std::nullopt;
    struct Line {
        QString name;
        std::vector<QByteArrayView> fields;
    };
    std::vector<Line> lines;
    QStringList devices;
    for (QByteArrayView line : lines_of(*text)) {
        // major minor name reads merged sectors ms writes merged sectors ...
        std::vector<QByteArrayView> f = fields_of(line);
        if (f.size() < 10)
            continue;
        // /sys/block writes a '/' in a device name as '!'.
        QString name = QString::fromUtf8(f[2]).replace(QLatin1Char('/'), QLatin1Char('!'));
        devices << name;
        lines.push_back({ std::move(name), std::move(f) });
    }
    if (!known.listed || known.devices != devices) {
        QDir block(block_dir);
        const QStringList entries
            = block.exists() ? block.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System) : QStringList();
        known.devices = devices;
        known.disks = QSet<QString>(entries.begin(), entries.end());
        known.listed = true;
    }
    if (known.disks.isEmpty())
        return std::nullopt;
    DiskTotals totals;
    bool any = false;
    for (const Line &line : lines) {
        if (!known.disks.contains(line.name))
            continue;
        const std::vector<QByteArrayView> &f = line.fields;
        const auto reads = to_u64(f[3]);
        const auto read_sectors = to_u64(f[5]);
        const auto writes = to_u64(f[7]);
        const auto write_sectors = to_u64(f[9]);
        if (!reads || !read_sectors || !writes || !write_sectors)
            return std::nullopt;
        totals.read_count += *reads;
        totals.read_bytes += *read_sectors * kSectorBytes;
        totals.write_count += *writes;
        totals.write_bytes += *write_sectors * kSectorBytes;
        any = true;
    }
    if (!any)
        return std::nullopt;
    return totals;
}

// Every interface, loopback included.
std::optional<NetworkTotals> read_network(const QByteArray &path)
{
    const std::optional<QByteArray> text = read_file(path);
    if (!text)
        return std::nullopt;
    NetworkTotals totals;
    bool any = false;
    for (QByteArrayView line : lines_of(*text)) {
        // "  eth0: rx_bytes rx_packets errs drop fifo frame compressed multicast tx_bytes tx_packets ..."
        const qsizetype colon = line.indexOf(':');
        if (colon < 0)
            continue; // the two header lines
        const std::vector<QByteArrayView> f = fields_of(line.sliced(colon + 1));
        if (f.size() < 10)
            continue;
        const auto received = to_u64(f[0]);
        const auto packets_received = to_u64(f[1]);
        const auto sent = to_u64(f[8]);
        const auto packets_sent = to_u64(f[9]);
        if (!received || !packets_received || !sent || !packets_sent)
            return std::nullopt;
        totals.bytes_received += *received;
        totals.packets_received += *packets_received;
        totals.bytes_sent += *sent;
        totals.packets_sent += *packets_sent;
        any = true;
    }
    if (!any)
        return std::nullopt;
    return totals;
}

// The kernel's count of tasks made since boot ("processes" in /proc/stat) and of tasks alive
// now (after the slash in /proc/loadavg). While both stay the same no task was made and none
// ended, so the process entries are the ones counted last time.
std::optional<ProcSystemLoad::TaskCounters> task_counters(const QByteArray &stat, const QByteArray &loadavg_path)
{
    std::optional<std::uint64_t> made;
    for (QByteArrayView line : lines_of(stat)) {
        if (line.startsWith("processes ")) {
            made = to_u64(line.sliced(10).trimmed());
            break;
        }
    }
    if (!made)
        return std::nullopt;
    const std::optional<QByteArray> loadavg = read_file(loadavg_path);
    if (!loadavg)
        return std::nullopt;
    const std::vector<QByteArrayView> f = fields_of(QByteArrayView(*loadavg).trimmed());
    if (f.size() < 4)
        return std::nullopt;
    const qsizetype slash = f[3].indexOf('/');
    const std::optional<std::uint64_t> alive = slash < 0 ? std::nullopt : to_u64(f[3].sliced(slash + 1));
    if (!alive)
        return std::nullopt;
    return ProcSystemLoad::TaskCounters { *made, *alive };
}

// Entries of /proc named by digits that are directories. Read with readdir, whose entry type
// saves a stat of every entry on /proc (and on most fixture folders).
std::int64_t count_processes(const QString &proc)
{
    DIR *dir = ::opendir(QFile::encodeName(proc).constData());
    if (!dir)
        throw PlatformError("cannot list /proc");
    std::int64_t count = 0;
    while (const dirent *entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        bool is_dir = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
            struct stat info { };
            is_dir = ::fstatat(::dirfd(dir), entry->d_name, &info, 0) == 0 && S_ISDIR(info.st_mode);
        }
        count += is_dir ? 1 : 0;
    }
    ::closedir(dir);
    return count;
}

} // namespace

ProcSystemLoad::ProcSystemLoad(QString root)
    : root_(std::move(root))
{
    const QDir dir(root_);
    const auto native = [&dir](const char *name) { return QFile::encodeName(dir.filePath(QLatin1String(name))); };
    stat_path_ = native("proc/stat");
    meminfo_path_ = native("proc/meminfo");
    diskstats_path_ = native("proc/diskstats");
    block_dir_ = dir.filePath(QStringLiteral("sys/block"));
    net_dev_path_ = native("proc/net/dev");
    proc_dir_ = dir.filePath(QStringLiteral("proc"));
    loadavg_path_ = native("proc/loadavg");
}

bool ProcSystemLoad::available() const
{
    return ::access(stat_path_.constData(), R_OK) == 0;
}

LoadReading ProcSystemLoad::read()
{
    const std::optional<QByteArray> stat = read_file(stat_path_);
    if (!stat)
        throw PlatformError("cannot read /proc/stat");
    const std::vector<CpuTimes> times = parse_stat(*stat);

    LoadReading reading;
    // A processor set that changed size (hot-plug) starts again from the boot averages.
    const bool have_previous = previous_.size() == times.size();
    reading.cpu_percent = busy_percent(times[0], have_previous ? &previous_[0] : nullptr);
    for (size_t i = 1; i < times.size(); ++i)
        reading.cpu_percent_per_core.push_back(busy_percent(times[i], have_previous ? &previous_[i] : nullptr));

    read_memory(meminfo_path_, reading);
    reading.disk = read_disks(diskstats_path_, block_dir_, disk_names_);
    reading.network = read_network(net_dev_path_);
    const std::optional<TaskCounters> counters = task_counters(*stat, loadavg_path_);
    if (!counters || !counted_at_ || !(*counters == *counted_at_)) {
        process_count_ = count_processes(proc_dir_);
        counted_at_ = counters;
    }
    reading.process_count = process_count_;
    previous_ = times;
    return reading;
}

} // namespace norvellix
