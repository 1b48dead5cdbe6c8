// Stored texts the program reads back: the instance lock file's process ID, the app lock's PIN
// record with its iteration count, a scheduled block's start and end times, and the start time
// of the active focus session. The input holds the four, then the schedule's end, separated by
// NUL bytes: lock file, PIN record, schedule start, focus session start, schedule end.

#include "fuzz_support.h"

#include "assistant/assistant_controller.h"
#include "base/clock.h"
#include "config.h"
#include "core/app_lock.h"
#include "core/app_lock_pin.h"
#include "core/database/database.h"
#include "core/instance_manager.h"
#include "platform/fake/fake_platform.h"
#include "platform/fake/fake_process_info.h"

#include <QFile>

#include <memory>

using namespace norvellix;

namespace {

// The PIN records whose check is run in full: beyond this many rounds a check takes long enough
// to slow the run down without reaching anything new.
constexpr int kCheckedIterations = 1000;

struct Rig {
    bool scratch_data = fuzz::use_scratch_data_folder();
    Config config { true, QString(), fuzz::scratch_folder() + QStringLiteral("/app") };
    Config *previous = set_config(&config); // config() answers before the database opens
    TestClock clock { QStringLiteral("2025-06-03 14:05:09") };
    Database database { fuzz::scratch_folder() + QStringLiteral("/stored.db"), clock };
    FakeProcessInfo processes;
    InstanceManager instance { processes };
    Platform platform = make_fake_platform(std::make_shared<FakeDesktop>(), std::make_shared<FakeSystemLoad>());
    AppLockSystem rules { platform, database, clock };
    AppLockWorker worker { platform, database, clock };
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static fuzz::QuietDiag quiet;
    static Rig rig;
    const QList<QByteArray> parts = fuzz::parts_of(data, size, 5);

    // The lock file: a process ID above zero, or an error; then the start's own checks.
    fuzz::write_file(rig.instance.lock_file, parts[0]);
    try {
        const std::int64_t pid = rig.instance.lock_pid();
        FUZZ_CHECK(pid > 0);
        // The digits stand in the file (after any leading zeros).
        FUZZ_CHECK(parts[0].contains(QByteArray::number(static_cast<qlonglong>(pid))));
    } catch (const std::runtime_error &) {
    }
    (void)rig.instance.verify_lock();
    (void)rig.instance.is_already_running();

    // The PIN record: what reads prints back to a record that reads the same.
    const QString pin_record = QString::fromUtf8(parts[1]);
    const std::optional<app_lock_pin::StoredPin> pin = app_lock_pin::read_stored_value(pin_record);
    if (pin) {
        FUZZ_CHECK(pin->iterations >= 1 && pin->iterations <= 10000000);
        FUZZ_CHECK(pin->key.size() == 32);
        const QString again = QStringLiteral("pbkdf2_sha256$") + QString::number(pin->iterations) + QLatin1Char('$')
            + QString::fromLatin1(pin->salt.toBase64()) + QLatin1Char('$') + QString::fromLatin1(pin->key.toBase64());
        const std::optional<app_lock_pin::StoredPin> reread = app_lock_pin::read_stored_value(again);
        FUZZ_CHECK(reread && reread->iterations == pin->iterations && reread->salt == pin->salt
            && reread->key == pin->key);
    }
    if (!pin || pin->iterations <= kCheckedIterations) {
        const app_lock_pin::PinMatch match = app_lock_pin::verify_pin(pin_record, QStringLiteral("1234"));
        FUZZ_CHECK(match == app_lock_pin::PinMatch::no_match || pin || pin_record.trimmed().size() == 64);
    }
    (void)app_lock_pin::is_valid_pin(pin_record);

    // The schedule, as the rules table holds it and the worker reads it back.
    const QString start = QString::fromUtf8(parts[2]);
    const QString end = QString::fromUtf8(parts[4]);
    const QString app = QStringLiteral("Fuzz App");
    if (rig.rules.add_scheduled_block(app, start, end)) {
        rig.worker.load_restrictions();
        const bool active = rig.worker.is_schedule_active(app);
        // A window that does not read as two times holds all day.
        if (start.isEmpty() || end.isEmpty())
            FUZZ_CHECK(active);
    }

    // The focus session's start time, in both stored forms.
    const QString session_start = QString::fromUtf8(parts[3]);
    try {
        const WallTime started = parse_start_time(session_start);
        (void)format_local(started, kStampFormat);
    } catch (const std::runtime_error &) {
    }
    nlohmann::ordered_json session = nlohmann::ordered_json::object();
    session["start_time"] = session_start.toStdString();
    if (rig.database.set_active_focus_session(session)) {
        const nlohmann::ordered_json stored = rig.database.get_active_focus_session();
        FUZZ_CHECK(stored.is_object());
    }
    return 0;
}
