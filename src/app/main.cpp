#include "config.h"
#include "core/diag.h"

#include <exception>

using namespace norvellix;

int main(int argc, char **argv)
{
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    try {
        Config configuration;
        set_config(&configuration);
        diag_line(configuration.APP_NAME + QLatin1Char(' ') + configuration.APP_VERSION);
        set_config(nullptr);
        return 0;
    } catch (const std::exception &error) {
        diag_line(QStringLiteral("Norvellix could not start: ") + QString::fromUtf8(error.what()));
    } catch (...) {
        diag_line(QStringLiteral("Norvellix could not start: unknown error"));
    }
    return 1;
}
