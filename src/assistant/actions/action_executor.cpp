#include "assistant/actions/action_executor.h"

namespace norvellix {

QVariantMap ActionResult::to_variant_map() const
{
    QVariantMap map { { QStringLiteral("success"), success }, { QStringLiteral("message"), message } };
    if (data)
        map.insert(QStringLiteral("data"), *data);
    return map;
}

ActionResult NoActionExecutor::execute(const QString &, const QVariantMap &)
{
    return ActionResult {};
}

} // namespace norvellix
