#include "support/test_main.h"

#include "core/http_client.h"

#include <QApplication>
#include <QTest>

#include <utility>

namespace norvellix::test {

namespace {

std::vector<std::pair<const char *, TestFactory>> &registry()
{
    static std::vector<std::pair<const char *, TestFactory>> classes;
    return classes;
}

} // namespace

void register_test_class(const char *name, TestFactory factory)
{
    registry().emplace_back(name, std::move(factory));
}

} // namespace norvellix::test

// Runs every registered class. NORVELLIX_TEST_ONLY=<ClassName> narrows the run to one class,
// so QtTest's own command-line selection of test functions keeps working.
int main(int argc, char **argv)
{
    // Released after every test, as in the program.
    const norvellix::HttpLibraryScope http_library;
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QByteArray only = qgetenv("NORVELLIX_TEST_ONLY");
    int failures = 0;
    for (const auto &[name, factory] : norvellix::test::registry()) {
        if (!only.isEmpty() && only != name)
            continue;
        std::unique_ptr<QObject> instance = factory();
        failures += QTest::qExec(instance.get(), argc, argv);
    }
    return failures == 0 ? 0 : 1;
}
