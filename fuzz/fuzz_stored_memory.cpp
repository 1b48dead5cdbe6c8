// The assistant memory and the launch cache as stored text: loaded (and repaired) through the
// program's readers, saved, loaded again; the second load must equal the first. The input is the
// memory text, then after a NUL byte the launch cache text.

#include "fuzz_support.h"

#include "assistant/actions/assistant_actions.h"
#include "assistant/memory/assistant_memory.h"
#include "assistant/memory/assistant_store.h"
#include "base/clock.h"
#include "config.h"
#include "core/database/database.h"
#include "platform/fake/fake_platform.h"

#include <memory>

using namespace norvellix;

namespace {

struct Rig {
    bool scratch_data = fuzz::use_scratch_data_folder();
    Config config { true, QString(), fuzz::scratch_folder() + QStringLiteral("/app") };
    Config *previous = set_config(&config); // config() answers before the database opens
    TestClock clock { QStringLiteral("2025-06-03 14:05:09") };
    Database database { fuzz::scratch_folder() + QStringLiteral("/memory.db"), clock };
    std::shared_ptr<DatabaseAssistantStore> store = std::make_shared<DatabaseAssistantStore>(database);
    Platform platform
        = make_fake_platform(std::make_shared<FakeDesktop>(), std::make_shared<FakeSystemLoad>());
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static fuzz::QuietDiag quiet;
    static Rig rig;
    const QList<QByteArray> parts = fuzz::parts_of(data, size, 2);
    FUZZ_CHECK(rig.database.set_setting(QStringLiteral("assistant_memory"), QString::fromUtf8(parts[0])));
    FUZZ_CHECK(rig.database.set_setting(QStringLiteral("assistant_launch_cache"), QString::fromUtf8(parts[1])));

    auto memory = std::make_shared<AssistantMemoryStore>(rig.store);
    const AssistantMemory first = memory->load();
    memory->update([](AssistantMemory &) { });
    const std::optional<QString> saved = rig.database.get_setting(QStringLiteral("assistant_memory"));
    FUZZ_CHECK(saved && *saved == assistant_memory_text(first));
    const AssistantMemory second = memory->load();
    FUZZ_CHECK(second == first);
    FUZZ_CHECK(assistant_memory_text(second) == *saved);

    std::vector<std::pair<QString, QString>> cache;
    {
        AssistantActionExecutor executor(nullptr, rig.store.get(), nullptr, rig.platform, rig.clock, memory);
        cache = executor.launch_cache;
        executor._save_launch_cache();
    }
    AssistantActionExecutor again(nullptr, rig.store.get(), nullptr, rig.platform, rig.clock, memory);
    FUZZ_CHECK(again.launch_cache == cache);
    return 0;
}
