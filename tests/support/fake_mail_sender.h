#pragma once

#include "core/mail_sender.h"

#include <QList>

#include <functional>
#include <optional>

namespace norvellix::test {

// Records every mail instead of sending it; fails with a given text on demand.
class FakeMailSender final : public MailSender {
public:
    struct Sent {
        QString from;
        QString recipient;
        QByteArray raw;
    };

    void send(const QString &from, const QString &recipient, const QByteArray &raw) override
    {
        sent.append({ from, recipient, raw });
        if (during_send)
            during_send();
        if (failure)
            throw MailError(*failure);
    }

    QList<Sent> sent; // also the failed ones
    std::optional<QString> failure;
    // Runs inside send, before it ends.
    std::function<void()> during_send;
};

} // namespace norvellix::test
