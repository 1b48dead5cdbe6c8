// The active-window reports of KDE's and GNOME's Wayland sessions, as D-Bus delivers their
// arguments: the KWin script's "Active" calls and the GNOME Shell extension's GetFocus replies.
// The input is a series of argument lists, each read both ways (KWin's in turn, so the windows
// it remembers carry over). A list is a count byte, then per argument a type byte and its value:
// 0 text (a length byte, then UTF-8), 1 int32, 2 int64, 3 uint64, 4 double, 5 bool, 6 no value,
// 7 a variant holding text, 8 bytes (a length byte, then the bytes), 9 uint32.

#include "fuzz_support.h"

#include "platform/linux/window_reports.h"

#include <QDBusVariant>

#include <cstring>

using namespace norvellix;

namespace {

class Reader {
public:
    Reader(const std::uint8_t *data, std::size_t size)
        : data_(data)
        , size_(size)
    {
    }
    bool done() const { return at_ >= size_; }
    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    QByteArray bytes(std::size_t count)
    {
        count = std::min(count, size_ - at_);
        const QByteArray result(reinterpret_cast<const char *>(data_ + at_), static_cast<qsizetype>(count));
        at_ += count;
        return result;
    }
    template <typename T> T number()
    {
        T value {};
        const QByteArray raw = bytes(sizeof value);
        std::memcpy(&value, raw.constData(), static_cast<std::size_t>(raw.size()));
        return value;
    }

private:
    const std::uint8_t *data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

QVariant value_of(Reader &in)
{
    switch (in.byte() % 10) {
    case 0:
        return QString::fromUtf8(in.bytes(in.byte()));
    case 1:
        return in.number<qint32>();
    case 2:
        return in.number<qint64>();
    case 3:
        return in.number<quint64>();
    case 4:
        return in.number<double>();
    case 5:
        return (in.byte() & 1) != 0;
    case 6:
        return QVariant();
    case 7:
        return QVariant::fromValue(QDBusVariant(QString::fromUtf8(in.bytes(in.byte()))));
    case 8:
        return in.bytes(in.byte());
    default:
        return in.number<quint32>();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Reader in(data, size);
    KWinWindows windows;
    std::optional<ForegroundWindow> active;
    while (!in.done()) {
        QList<QVariant> arguments;
        for (int count = in.byte() % 6; count > 0; --count)
            arguments.append(value_of(in));

        const std::optional<ForegroundWindow> before = active;
        if (read_kwin_report(arguments, windows, active)) {
            FUZZ_CHECK(arguments.size() == 4);
            if (active) {
                FUZZ_CHECK(active->pid >= 0);
                FUZZ_CHECK(active->title == arguments.at(1).toString());
                const KWinWindows::Window *window = windows.find(active->window_id);
                FUZZ_CHECK(window != nullptr);
                FUZZ_CHECK(window->internal_id == arguments.at(3).toString());
                FUZZ_CHECK(window->resource_class == arguments.at(0).toString());
            }
        } else {
            FUZZ_CHECK(arguments.size() != 4);
            FUZZ_CHECK(active.has_value() == before.has_value());
        }
        FUZZ_CHECK(windows.size() <= KWinWindows::kRemembered);

        try {
            const std::optional<GnomeFocus> focus = read_gnome_focus(arguments);
            FUZZ_CHECK(!focus || focus->window.window_id != 0);
        } catch (const PlatformError &) {
            FUZZ_CHECK(arguments.size() != 4);
        }
    }
    return 0;
}
