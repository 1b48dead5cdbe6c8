#include "support/fake_dialogs.h"

#include "core/database/database_stats_types.h"

namespace norvellix::test {

namespace {

class RecordingProgressDialog final : public ProgressDialog {
public:
    explicit RecordingProgressDialog(std::shared_ptr<ProgressDialogRecord> record)
        : record_(std::move(record))
    {
    }

    void set_maximum(int maximum) override
    {
        record_->maximum = maximum;
        record_->history.append(QStringLiteral("maximum %1").arg(maximum));
    }
    void set_value(int value) override
    {
        record_->value = value;
        record_->history.append(QStringLiteral("value %1").arg(value));
    }
    void set_label_text(const QString &text) override
    {
        record_->label = text;
        record_->history.append(QStringLiteral("label ") + text);
    }
    void close() override
    {
        record_->closed = true;
        record_->history.append(QStringLiteral("close"));
    }

private:
    std::shared_ptr<ProgressDialogRecord> record_;
};

} // namespace

UpdateChoice FakeDialogs::update_prompt(const UpdatePromptRequest &request)
{
    prompts.append(request);
    if (choices.empty())
        return UpdateChoice::later;
    const UpdateChoice choice = choices.front();
    choices.pop_front();
    return choice;
}

std::unique_ptr<ProgressDialog> FakeDialogs::open_progress_dialog(const ProgressDialogRequest &request)
{
    auto record = std::make_shared<ProgressDialogRecord>();
    record->request = request;
    record->label = request.label;
    progress_dialogs.append(record);
    return std::make_unique<RecordingProgressDialog>(record);
}

std::optional<PinEntry> FakeDialogs::ask_pin(QWidget *, const QString &title, bool confirm)
{
    transcript.append(QStringLiteral("ask_pin|") + title + (confirm ? QStringLiteral("|confirm") : QString()));
    std::optional<PinEntry> answer;
    if (!pins.empty()) {
        answer = std::move(pins.front());
        pins.pop_front();
    }
    return answer;
}

std::optional<RestrictionEntry> FakeDialogs::ask_restriction(QWidget *, const std::vector<KnownApp> &offered)
{
    transcript.append(QStringLiteral("ask_restriction"));
    QStringList names;
    for (const KnownApp &app : offered)
        names.append(app.app_name);
    suggestions.append(names);
    std::optional<RestrictionEntry> answer;
    if (!restrictions.empty()) {
        answer = std::move(restrictions.front());
        restrictions.pop_front();
    }
    return answer;
}

QString FakeDialogs::icon_name(QMessageBox::Icon icon)
{
    switch (icon) {
    case QMessageBox::Information:
        return QStringLiteral("information");
    case QMessageBox::Warning:
        return QStringLiteral("warning");
    case QMessageBox::Critical:
        return QStringLiteral("critical");
    case QMessageBox::Question:
        return QStringLiteral("question");
    case QMessageBox::NoIcon:
        break;
    }
    return QStringLiteral("none");
}

} // namespace norvellix::test
