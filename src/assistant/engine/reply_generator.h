#pragma once

#include <QString>
#include <QVariantMap>

namespace norvellix {

// Words replies from templates; the assistant sets its tone and asks it to word suggestions.
class ReplyGenerator {
public:
    virtual ~ReplyGenerator() = default;
    // Takes "supportive", "analytical", "motivational" or "concise"; ignores anything else.
    virtual void set_tone(const QString &tone) = 0;
    virtual QString generate_response(const QString &query_type, const QVariantMap &data = {}) = 0;
};

} // namespace norvellix
